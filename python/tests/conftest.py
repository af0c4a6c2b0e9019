# The package built in place (make test-python: setup.py build_ext
# --inplace) is the one tested, when there is one; else the one installed.
import glob
import os
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if glob.glob(os.path.join(HERE, "mcspectra", "_engine*.so")):
    sys.path.insert(0, HERE)
