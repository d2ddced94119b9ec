"""Fixtures of the scenario tests: ``bed``, a fresh Wine prefix per test.

The build's bin folder comes from $UNINSTALL_BIN (ctest sets it), else
build/win32/bin of the repository. See tests/harness/winebed.py.
"""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))

from product import Product  # noqa: E402
from winebed import WineBed  # noqa: E402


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
