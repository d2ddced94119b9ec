"""Fixtures of the scenario tests: ``bed``, a fresh Wine prefix per test.

The build's bin folder comes from $UNINSTALL_BIN (ctest sets it), else
build/win32/bin of the repository; the bed's architecture from
$UNINSTALL_WINEARCH (ctest sets win64 for the scenario_*_win64 runs), else
win32. See tests/harness/winebed.py.
"""

import pytest

from product import Product
from winebed import WineBed


@pytest.fixture
def bed():
    """A WineBed of its own, stopped and removed after the test."""
    test_bed = WineBed()
    try:
        yield test_bed
    finally:
        test_bed.close()


@pytest.fixture
def product(bed):
    """The example product (examples/tidemark) installed into the bed."""
    installed = Product(bed)
    installed.install()
    return installed
