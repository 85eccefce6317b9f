# The close-up of each distinct ligand of an entry (config ligand_pictures),
# as the archives' image sets have one: which ligands an entry holds is
# known once its probe has read it, so one job makes all of an entry's
# close-ups and records them in one file, which the entry's record reads.


rule ligands:
    input:
        structure=lambda w: ENTRIES[w.entry],
        probe=rules.probe.output,
    output:
        record=f"{WORK}/ligands.json",
    log:
        f"{LOGS}/ligands.log",
    params:
        python=PYTHON,
        script=f"{SCRIPTS}/ligand_pictures.py",
        tools=TOOLS,
        options=settings.converter_options(config),
        size=f"{WIDTH}x{HEIGHT}",
        source=lambda w: SOURCES[w.entry],
        attempt=lambda w: attempt(f"{OUT}/.pdbscene/{w.entry}/ligands.json"),
    threads: int(config["threads_per_render"])
    group:
        "entry"
    resources:
        mem_mb=lambda w, input: settings.render_mem_mb(input.structure, config),
        runtime=lambda w, input: settings.render_runtime(input.structure, config),
    conda:
        "../envs/render.yaml"
    shell:
        "{params.python:q} {params.script:q} --entry={wildcards.entry:q}"
        " --record={output.record:q} --probe={input.probe:q}"
        " --render={params.tools[render]:q} --pdbscene={params.tools[pdbscene]:q} --povray={params.tools[povray]:q}"
        " --threads={threads} --size={params.size:q} --structure={input.structure:q} --source={params.source:q}"
        " --attempt={params.attempt:q} -- {params.options:q} 2> {log:q}"
