"""The photo an engine reads: loaded once, checked, framed around the subject.

The app hands over the prepared photo, usually already cut out (transparent around the
subject). Engines want the subject centred in a square with a margin, and most want it on
a plain background; these helpers do that the same way for all of them.
"""

from PIL import Image, UnidentifiedImageError

from .failures import BadInputImage

# Alpha at or below this counts as background when the subject's box is measured.
_BACKGROUND_ALPHA = 8


def load_subject(path):
    """The photo as RGBA; BadInputImage when it is missing, unreadable or empty."""
    try:
        with Image.open(path) as opened:
            opened.load()
            image = opened.convert("RGBA")
    except FileNotFoundError:
        raise BadInputImage("%s (no such file)" % path)
    except Image.DecompressionBombError as problem:
        # A header claiming billions of pixels: refused before any of it is decoded.
        raise BadInputImage("%s (%s)" % (path, problem))
    except (UnidentifiedImageError, OSError, ValueError) as problem:
        raise BadInputImage("%s (%s)" % (path, problem))
    if image.width < 2 or image.height < 2:
        raise BadInputImage("%s (%dx%d pixels is too small)" % (path, image.width, image.height))
    if subject_box(image) is None:
        raise BadInputImage("%s (the photo is fully transparent: no subject left after the cutout)" % path)
    return image


def is_cut_out(image):
    """Whether the photo has a transparent background (its alpha is not all opaque)."""
    low, _ = image.getchannel("A").getextrema()
    return low < 255


def subject_box(image):
    """The box (left, top, right, bottom) of the visible pixels, or None when there are none."""
    mask = image.getchannel("A").point(lambda alpha: 255 if alpha > _BACKGROUND_ALPHA else 0)
    return mask.getbbox()


def framed(image, fill):
    """The subject centred in a transparent square, its longer side `fill` of the square's."""
    assert 0 < fill <= 1, fill
    box = subject_box(image) if is_cut_out(image) else (0, 0, image.width, image.height)
    subject = image.crop(box)
    side = max(1, int(round(max(subject.width, subject.height) / fill)))
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(subject, ((side - subject.width) // 2, (side - subject.height) // 2))
    return square


def flattened(image, background):
    """The image over an opaque background colour (an RGB triple of 0-255)."""
    canvas = Image.new("RGBA", image.size, tuple(background) + (255,))
    canvas.alpha_composite(image.convert("RGBA"))
    return canvas.convert("RGB")


def load_views(paths):
    return [load_subject(path) for path in paths]
