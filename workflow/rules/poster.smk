# Posters: an entry's picture at any size in bands of rows, each band a job
# of its own (through the Slurm profile, a poster's bands are that many jobs
# side by side, as a job array's would be), joined by one more job into
# OUT/ENTRY/ENTRY_poster.png, the one-piece picture pixel for pixel.
#
#   snakemake -s workflow/Snakefile --cores 6 --config structures=DIR out=DIR \
#       poster_size=8000x8000 poster_strips=16 -- posters
#
# The bands are those of scripts/render --strips: whole blocks of 32 rows
# (POV-Ray's, within which its anti-aliasing looks), so at most as many as
# the picture has blocks of rows.

POSTER_SIZE = str(config.get("poster_size", "4000x4000"))
POSTER_WIDTH, POSTER_HEIGHT = (int(n) for n in POSTER_SIZE.split("x"))
POSTER_BANDS = max(1, min(int(config.get("poster_strips", 8)), -(-POSTER_HEIGHT // 32)))
POSTER_OPTIONS = (["--style", str(config["style"])] if config.get("style") else []) + settings.converter_options(config)


wildcard_constraints:
    band=r"[0-9]+",


localrules:
    posters,


rule posters:
    input:
        expand(f"{OUT}/{{entry}}/{{entry}}_poster.png", entry=ENTRIES),


rule poster_band:
    input:
        structure=lambda wildcards: ENTRIES[wildcards.entry],
    output:
        f"{WORK}/poster/band{{band}}.png",
    log:
        f"{LOGS}/poster_band{{band}}.log",
    params:
        tools=TOOLS,
        size=POSTER_SIZE,
        bands=POSTER_BANDS,
        scene=f"{WORK}/poster/band{{band}}.pov",
        options=POSTER_OPTIONS,
    threads: int(config["threads_per_render"])
    resources:
        mem_mb=lambda wildcards, input: settings.render_mem_mb(input.structure, config),
        runtime=lambda wildcards, input: settings.render_runtime(input.structure, config),
    conda:
        "../envs/render.yaml"
    shell:
        "PDBSCENE={params.tools[pdbscene]:q} POVRAY={params.tools[povray]:q} {params.tools[render]:q}"
        " --size {params.size} --strips {params.bands} --strip {wildcards.band} -o {params.scene:q}"
        " {params.options:q} -- {input.structure:q} > {log:q} 2>&1"


rule poster:
    input:
        [f"{WORK}/poster/band{k}.png" for k in range(1, POSTER_BANDS + 1)],
    output:
        f"{OUT}/{{entry}}/{{entry}}_poster.png",
    log:
        f"{LOGS}/poster.log",
    params:
        python=PYTHON,
        script=f"{SCRIPTS}/join_bands.py",
    resources:
        runtime=5,
    conda:
        "../envs/render.yaml"
    shell:
        "{params.python:q} {params.script:q} {output:q} {input:q} 2> {log:q}"
