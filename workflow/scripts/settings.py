"""What the Snakefile takes from its config and its surroundings: the tools'
paths, the pictures' converter options, each job's resources."""
import math
import os
from pathlib import Path

import sizing


def tool(config, key, candidates, fallback):
    """The config's path for a tool, else the one of the tree this workflow
    belongs to (the source tree, or the installation's bin/), else the PATH's."""
    if config.get(key):
        return str(Path(config[key]).resolve())
    for c in candidates:
        if c.is_file() and os.access(c, os.X_OK):
            return str(c.resolve())
    return fallback


def tools(config, here):
    """render, pdbscene and povray for the workflow in folder `here`: in the
    source tree beside scripts/ and build/, installed as
    PREFIX/share/pdbscene/workflow beside PREFIX/bin."""
    prefix = here.parents[2] if len(here.parents) > 2 else here
    return {
        "render": tool(config, "render", [here.parent / "scripts/render", prefix / "bin/pdbscene-render"], "pdbscene-render"),
        "pdbscene": tool(config, "pdbscene", [here.parent / "build/pdbscene", prefix / "bin/pdbscene"], "pdbscene"),
        "povray": config.get("povray") or "povray",
    }


# The keys that hold lists: one word given for one of them (--config
# views=front) is a list of one, and words joined by commas a list of them.
LIST_KEYS = ("views", "colourings", "converter_options")
# The keys that hold yes or no.
BOOLEAN_KEYS = ("ligand_pictures",)


def listed(config):
    """The config with a single word where a list is expected made a list,
    and a word where yes or no is expected made one, before the schema
    judges it."""
    for key in LIST_KEYS:
        value = config.get(key)
        if isinstance(value, str):
            config[key] = [w for w in value.split(",") if w] if key != "converter_options" else [value]
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            config[key] = [str(value)]
    for key in BOOLEAN_KEYS:
        # --config ligand_pictures=false hands on the word.
        word = str(config.get(key)).lower()
        if isinstance(config.get(key), str) and word in ("true", "false", "yes", "no", "on", "off", "1", "0"):
            config[key] = word in ("true", "yes", "on", "1")
    for key in ("structures", "out", "size", "style"):
        if isinstance(config.get(key), (int, float)) and not isinstance(config.get(key), bool):
            config[key] = str(config[key])
    return config


def render_options(view, colouring, config):
    """The converter's options for one picture. The one place that turns the
    config's names into options, so that a converter with other options needs
    a change here only."""
    options = ["--view", view]
    options += ["--color", colouring]
    if config.get("style"):
        options += ["--style", str(config["style"])]
    return options + converter_options(config)


def ligand_options(name, config):
    """The converter's options for the close-up of ligand NAME: the view's
    own drawing and colouring, whatever the style of the other pictures."""
    return ["--view", f"ligand={name}"] + converter_options(config)


def converter_options(config):
    return [str(o) for o in config.get("converter_options") or []]


def probe_options(config):
    """What the probe converts with: the pictures' style (which decides what
    is read: --style auto reads the HETATM records) and the other options."""
    style = ["--style", str(config["style"])] if config.get("style") else []
    return style + converter_options(config)


def picture_size(config):
    width, height = (int(n) for n in str(config["size"]).split("x"))
    return width, height


def render_mem_mb(path, config):
    atoms = sizing.atoms_estimate(path)
    return int(config["mem_base_mb"]) + math.ceil(atoms * float(config["mem_kb_per_atom"]) / 1024)


def render_runtime(path, config):
    atoms = sizing.atoms_estimate(path)
    return math.ceil(float(config["runtime_base_min"]) + atoms / 1000 * float(config["runtime_min_per_1000_atoms"]))
