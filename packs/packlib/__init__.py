"""Builds Sculptory's Linux engine packs: a relocatable CPython with one engine's locked
dependencies, its upstream source at a pinned commit and the runner scripts, packed as the
archive the application installs.

Every input is named by a path or URL together with its SHA-256, so the same code runs in a
release (with the internet) and in the tests (on inputs they make themselves).
"""
