"""The rule `gallery`: the gallery of a run in which every entry was made."""
import os

import gallery

s = snakemake  # noqa: F821 (given by Snakemake's script directive)
gallery.build(os.path.dirname(s.output.html), s.params.entries, s.params.images, s.params.thumbnail)
