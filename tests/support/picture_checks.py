"""Counting pixels in parts of a screenshot, for the scripts that check what a screen shows.

A thing counts as shown when enough pixels of its authored colour (or of a hue test) lie in the
rectangle where the layout puts it; boxes are (x0, y0, x1, y1) with y from the top.
"""
from png_reader import read_png  # noqa: F401  (re-exported for the checking scripts)

WHITE = (255, 255, 255)


def rgb(r, g, b):
    """An authored colour (0 to 1 per channel) as the 0 to 255 bytes of a picture."""
    return tuple(round(v * 255) for v in (r, g, b))


def count(picture, box, colour, tolerance=24):
    """Pixels in the box within the tolerance of the colour on each of red, green and blue."""
    r0, g0, b0 = colour[:3]
    return count_where(picture, box,
                       lambda r, g, b: abs(r - r0) <= tolerance and abs(g - g0) <= tolerance and abs(b - b0) <= tolerance)


def count_where(picture, box, test):
    """Pixels in the box for which test(r, g, b) holds."""
    ch, rows = picture.channels, picture.rows
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            i = x * ch
            if test(row[i], row[i + 1], row[i + 2]):
                n += 1
    return n


def check_layout(pictures, checks, absent, most_absent=50):
    """Runs a table of (picture, what, box, colour, at least) and one of (picture, what, box, colour)
    that must not show; prints each count and returns the failures."""
    failures = []
    for name, what, box, colour, least in checks:
        n = count(pictures[name], box, colour)
        print(f'{name}: {what}: {n} px (at least {least})')
        if n < least:
            failures.append(f'{name}: {what}')
    for name, what, box, colour in absent:
        n = count(pictures[name], box, colour)
        print(f'{name}: no {what}: {n} px')
        if n > most_absent:
            failures.append(f'{name}: shows {what}')
    return failures
