"""Stand-in for the painter's custom diffusers pipeline folder."""
