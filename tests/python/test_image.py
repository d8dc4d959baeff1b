"""recurrence_image: the picture of a plot, pixel for pixel what the point list holds, cell by
cell and in blocks, for every mode and norm; and its refusals."""

import numpy as np
import pytest

SERIES = np.cumsum(np.random.RandomState(3).normal(size=(700, 1)), axis=0).astype(np.float32)[:, 0]
OTHER = np.cumsum(np.random.RandomState(4).normal(size=700)).astype(np.float32)


def blocks(index, n, side):
    """The pixel that holds each row (or column) index of a plot of n."""
    return ((index + 1) * side - 1) // n


# (name, keywords): every mode and norm, Theiler windows of none, 1 and 9
CASES = [
    ("recurrence", dict(m=3, t=2, e=2.0)),
    ("maximum, no window", dict(m=2, t=5, e=1.5, w=0, norm="max")),
    ("minimum, window 9", dict(m=2, t=1, e=3.0, w=9, norm="min")),
    ("cross", dict(y=OTHER, m=2, t=3, e=2.5)),
    ("joint", dict(y=OTHER, m=2, t=3, e=4.0, joint=True, norm="max")),
    ("order patterns", dict(m=3, t=1, e=0, norm="op")),
]


@pytest.mark.parametrize("name, kwargs", CASES, ids=[c[0] for c in CASES])
def test_pixels_are_what_the_points_hold(moxrqa, name, kwargs):
    i, j, _ = moxrqa.recurrence_points(SERIES, **kwargs)
    n = moxrqa.rqa(SERIES, **kwargs).N
    for threads in (1, 3):
        cells = moxrqa.recurrence_image(SERIES, threads=threads, **kwargs)
        expected = np.full((n, n), 255, dtype=np.uint8)
        expected[j, i] = 0
        assert cells.dtype == np.uint8 and np.array_equal(cells, expected)
        for side in (16, 50, n - 1):
            picture = moxrqa.recurrence_image(SERIES, size=side, threads=threads, **kwargs)
            k = np.zeros((side, side), dtype=np.int64)
            np.add.at(k, (blocks(j, n, side), blocks(i, n, side)), 1)
            starts = np.arange(side + 1) * n // side
            cells_in = np.outer(np.diff(starts), np.diff(starts))
            assert np.array_equal(picture, 255 - (510 * k + cells_in) // (2 * cells_in)), side


def test_a_distance_plot_in_colour(moxrqa):
    i, j, d = moxrqa.recurrence_points(SERIES[:300], m=2, e=-1, w=3)
    picture = moxrqa.recurrence_image(SERIES[:300], m=2, e=-1, w=3)
    n = 299
    assert picture.shape == (n, n, 3)
    level = np.floor(255 * d.astype(np.float64) / float(d.max())).astype(int)
    colours = picture[j, i]
    # One colour per level, the scale's ends dark blue and yellow.
    for lv in np.unique(level):
        same = colours[level == lv]
        assert (same == same[0]).all(), lv
    assert colours[level == 255][0].tolist() == [253, 231, 37]
    assert colours[level == level.min()][0].tolist() == [68, 1, 84] if level.min() == 0 else True
    window = np.abs(np.subtract.outer(np.arange(n), np.arange(n))) < 3
    assert (picture[window] == 255).all()


@pytest.mark.parametrize("size, message", [
    (15, "size must be None, 0 or lie between 16 and 65536, got 15"),
    (65537, "size must be None, 0 or lie between 16 and 65536, got 65537"),
    (700, "size 700 is larger than the plot (699 vectors)"),
])
def test_sizes_refused(moxrqa, size, message):
    with pytest.raises(ValueError) as refused:
        moxrqa.recurrence_image(SERIES, size=size, m=2)
    assert str(refused.value) == message


def test_every_cell_of_too_large_a_plot_refused(moxrqa):
    with pytest.raises(ValueError, match="size=0 draws at most 65536 vectors cell by cell; the plot has 70000"):
        moxrqa.recurrence_image(np.zeros(70000, dtype=np.float32), size=0)
    with pytest.raises(TypeError, match="size must be an integer"):
        moxrqa.recurrence_image(SERIES, size=20.0)
