"""Stand-in for MoGe-2's loader.

Follows moge/model/v2.py (MoGeModel.from_pretrained): a local path is the checkpoint itself;
anything else is a hub repository id whose "model.pt" is fetched with hf_hub_download (the
cache only, offline). No other file of the repository is read.
"""

import os

from stub_hub import snapshot


class MoGeModel:
    @classmethod
    def from_pretrained(cls, pretrained_model_name_or_path, model_kwargs=None, **hf_kwargs):
        if not os.path.exists(pretrained_model_name_or_path):
            snapshot(pretrained_model_name_or_path, "model.pt")
        return cls()
