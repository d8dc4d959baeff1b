"""The package's version (PEP 440): the program's version 1.13 as major.minor.patch."""

__version__ = "1.13.0"
