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
    share=r"[0-9]+",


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


# Turntables: an entry's full turn about the picture's upright axis, its
# frames shared among jobs (through the Slurm profile, each share a Slurm
# job, each one POV-Ray animation run over its frames), then encoded into
# OUT/ENTRY/ENTRY_turntable.mp4 as scripts/render --turntable makes it.
#
#   snakemake ... turntables --config ... turntable_frames=72 turntable_size=400x400 turntable_shares=8

TURNTABLE_FRAMES = max(1, int(config.get("turntable_frames", 72)))
TURNTABLE_SIZE = str(config.get("turntable_size", "400x400"))
TURNTABLE_SHARES = max(1, min(int(config.get("turntable_shares", 8)), TURNTABLE_FRAMES))


localrules:
    turntables,


rule turntables:
    input:
        expand(f"{OUT}/{{entry}}/{{entry}}_turntable.mp4", entry=ENTRIES),


# The scene of every frame, without culling, which would leave out what the
# first frame does not see.
rule turntable_scene:
    input:
        structure=lambda wildcards: ENTRIES[wildcards.entry],
    output:
        f"{WORK}/turntable/scene.pov",
    log:
        f"{LOGS}/turntable_scene.log",
    params:
        pdbscene=TOOLS["pdbscene"],
        size=TURNTABLE_SIZE,
        options=POSTER_OPTIONS,
    resources:
        mem_mb=lambda wildcards, input: sizing.gemmi_mem_mb(input.structure),
        runtime=5,
    conda:
        "../envs/render.yaml"
    shell:
        "{params.pdbscene:q} --povray 3.7 --size {params.size} --cull off -o {output:q} {params.options:q}"
        " -- {input.structure:q} > {log:q} 2>&1"


rule turntable_share:
    input:
        scene=rules.turntable_scene.output,
        structure=lambda wildcards: ENTRIES[wildcards.entry],
    output:
        directory(f"{WORK}/turntable/share{{share}}"),
    log:
        f"{LOGS}/turntable_share{{share}}.log",
    params:
        python=PYTHON,
        script=f"{SCRIPTS}/turntable_frames.py",
        povray=TOOLS["povray"],
        size=TURNTABLE_SIZE,
        frames=TURNTABLE_FRAMES,
        first=lambda wildcards: (int(wildcards.share) - 1) * TURNTABLE_FRAMES // TURNTABLE_SHARES + 1,
        last=lambda wildcards: int(wildcards.share) * TURNTABLE_FRAMES // TURNTABLE_SHARES,
    threads: 1
    resources:
        mem_mb=lambda wildcards, input: settings.render_mem_mb(input.structure, config),
        runtime=lambda wildcards, input: settings.render_runtime(input.structure, config),
    conda:
        "../envs/render.yaml"
    shell:
        "{params.python:q} {params.script:q} render --povray {params.povray:q} --scene {input.scene:q}"
        " --size {params.size} --frames {params.frames} --first {params.first} --last {params.last}"
        " --threads {threads} --out {output:q} 2> {log:q}"


rule turntable:
    input:
        [f"{WORK}/turntable/share{k}" for k in range(1, TURNTABLE_SHARES + 1)],
    output:
        f"{OUT}/{{entry}}/{{entry}}_turntable.mp4",
    log:
        f"{LOGS}/turntable.log",
    params:
        python=PYTHON,
        script=f"{SCRIPTS}/turntable_frames.py",
    resources:
        runtime=5,
    conda:
        "../envs/render.yaml"
    shell:
        "{params.python:q} {params.script:q} encode --out {output:q} {input:q} 2> {log:q}"
