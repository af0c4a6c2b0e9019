"""The Python package against the program: the same tables under the same
seed give the program's JSON figures bit for bit. The program's objects
are in program.jsonl, made by `tests/packages/cases.sh build/mcspectra`
from the repository's top (each case's command line is there); only the
file's name and the times are left out of the comparison."""
import json
import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

import mcspectra
from mcspectra import _engine

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")


def program(case):
    with open(os.path.join(HERE, "program.jsonl")) as f:
        for line in f:
            obj = json.loads(line)
            if obj["case"] == case:
                return obj["output"]
    raise KeyError(case)


def figures(obj):
    """The object without what differs between runs of the same figures:
    the table's name and the times."""
    obj = json.loads(json.dumps(obj))
    obj.pop("file", None)
    obj.pop("seconds", None)
    if isinstance(obj.get("exact"), dict):
        obj["exact"].pop("seconds", None)
    return obj


def classic():
    return np.loadtxt(os.path.join(EXAMPLES, "c5ne491g.d8t"),
                      dtype=np.int64).reshape(-1, 2)


def matrix():
    return pd.read_csv(os.path.join(EXAMPLES, "groups_matrix.csv"),
                       index_col="MutationType")


def sheet():
    return pd.read_csv(os.path.join(EXAMPLES, "groups_sheet.csv"))


def longform(df):
    """The signature matrix as a long table, samples and categories in
    the matrix's order."""
    rows = [(s, c, int(df.loc[c, s])) for s in df.columns for c in df.index]
    return pd.DataFrame(rows, columns=["sample", "category", "count"])


# Each case: how the package is called for the program's run.
CASES = {
    "classic": lambda: mcspectra.test(classic(), iterations=2000, seed=12345),
    "classic_position": lambda: mcspectra.test(
        classic(), iterations=1500, seed=3, spectra_type="Position"),
    "classic_categories": lambda: mcspectra.test(
        classic(), iterations=2000, seed=7, categories=True),
    "labelled_two": lambda: mcspectra.test(
        matrix()[["m1", "t1"]], iterations=3000, seed=99, exact=True,
        categories=True),
    "labelled_wide": lambda: mcspectra.test(matrix(), iterations=1000,
                                            seed=5),
    "groups": lambda: mcspectra.test(matrix(), iterations=1000, seed=42,
                                     categories=True, groups=sheet()),
    "groups_model": lambda: mcspectra.test(
        matrix(), iterations=199, seed=11, groups=sheet(), model="dm"),
    "classic_g": lambda: mcspectra.test(classic(), iterations=2000,
                                        seed=12345, statistic="g"),
    "classic_alpha": lambda: mcspectra.test(
        classic(), iterations=100000, seed=8, statistic="g", alpha=0.01,
        risk=0.05),
    "classic_undecided": lambda: mcspectra.test(
        classic(), iterations=2000, seed=12345, alpha=0.05, categories=True),
    "labelled_alpha": lambda: mcspectra.test(
        matrix()[["m1", "t1"]], iterations=100000, seed=1, statistic="g",
        alpha=0.3, risk=0.01),
    "labelled_cosine": lambda: mcspectra.test(
        matrix(), iterations=1000, seed=5, statistic="cosine",
        categories=True),
    "groups_alpha": lambda: mcspectra.test(
        matrix(), iterations=5000, seed=42, groups=sheet(), alpha=0.05),
}


# Each case of many comparisons: how the package is called for the
# program's run.
COMPARE_CASES = {
    "pairs": lambda: mcspectra.test(matrix(), iterations=500, seed=21,
                                    compare="pairs"),
    "vs_alpha": lambda: mcspectra.test(matrix(), iterations=100000, seed=4,
                                       alpha=0.05, compare="vs=m1"),
    "rest_exact": lambda: mcspectra.test(
        matrix()[["m1", "m2", "t1"]], iterations=300, seed=4, exact=True,
        compare="rest"),
    "rest_g": lambda: mcspectra.test(matrix(), iterations=400, seed=6,
                                     statistic="g", compare="rest"),
    "groups_rest": lambda: mcspectra.test(
        matrix(), iterations=500, seed=3, groups=sheet(), compare="rest"),
}


def program_tsv(case):
    """The program's lines of many comparisons, a list of cells a line."""
    with open(os.path.join(HERE, "program.jsonl")) as f:
        for line in f:
            obj = json.loads(line)
            if obj["case"] == case:
                return [row.split("\t") for row in obj["tsv"].splitlines()]
    raise KeyError(case)


def cells(df):
    """A frame of comparisons as the program's TSV prints it: its header,
    then a line of cells a comparison (numbers with 17 digits)."""
    out = [list(df.columns)]
    for row in df.itertuples(index=False):
        out.append([v if isinstance(v, str) else
                    "NA" if v != v else "%.17g" % v for v in row])
    return out


@pytest.mark.parametrize("case", sorted(COMPARE_CASES))
def test_many_comparisons_give_the_programs_lines(case):
    want = program_tsv(case)
    run = want[0].index("run")
    want = [row[:run] + row[run + 1:] for row in want]
    assert cells(COMPARE_CASES[case]()) == want


def test_many_comparisons_frame():
    pairs = COMPARE_CASES["pairs"]()
    assert len(pairs) == 8 * 7 // 2 and pairs.attrs["seed"] == 21
    assert pairs["seed"].dtype == np.int64
    assert (pairs["q_bh"] >= pairs["p_value_plus_one"]).all()
    assert list(pairs["comparison"]) == list(range(1, 29))
    vs = COMPARE_CASES["vs_alpha"]()
    assert set(vs["b"]) == {"m1"}
    assert set(vs["decision"]) <= {"differ", "not_differ"}
    for kwargs, text in (({"compare": "vs=nobody"}, "no spectrum of that"),
                         ({"compare": "most"}, "invalid compare 'most'"),
                         ({"compare": "pairs",
                           "groups": {"m1": "a", "t1": "a"}},
                          "names one group"),
                         ({"compare": "pairs", "categories": True},
                          "take no categories")):
        with pytest.raises(ValueError, match=text):
            mcspectra.test(matrix(), iterations=10, **kwargs)


@pytest.mark.parametrize("case", sorted(CASES))
def test_same_figures_as_the_program(case):
    got = CASES[case]().to_dict()
    # The classic file's spectra have no names: the package calls them
    # column 1 and 2, the program's object names none.
    if case.startswith("classic"):
        assert got.pop("spectra") == ["column 1", "column 2"]
    assert figures(got) == figures(program(case))


def test_figures_do_not_depend_on_the_workers_nor_the_input_form():
    want = figures(program("groups"))
    long = longform(matrix())
    for table, jobs in ((matrix(), 1), (matrix(), 5), (long, 3)):
        r = mcspectra.test(table, iterations=1000, seed=42, categories=True,
                           groups=sheet(), jobs=jobs)
        assert figures(r.to_dict()) == want
    design = dict(zip(sheet()["sample"], sheet()["group"]))
    r = mcspectra.test(long, iterations=1000, seed=42, categories=True,
                       groups=design)
    assert figures(r.to_dict()) == want


def test_attributes_are_the_objects_figures():
    r = mcspectra.test(matrix()[["m1", "t1"]], iterations=3000, seed=99,
                       exact=True, categories=True)
    want = program("labelled_two")
    assert r.statistic == want["chi_square"]
    assert r.p_value == want["p_value"] == r.count / r.iterations
    assert r.count == want["count"] and r.iterations == 3000
    assert r.p_value_plus_one == (r.count + 1) / (r.iterations + 1)
    assert r.limits == tuple(want["exact_limits"])
    assert r.limits[0] < r.p_value < r.limits[1]
    assert r.seed == 99 and r.spectra == ["m1", "t1"]
    assert r.exact["p_value"] == want["exact"]["p_value"]
    cats = r.categories
    assert list(cats.index) == list(matrix().index)
    assert [tuple(c) for c in cats["counts"]] == \
        [tuple(v) for v in matrix()[["m1", "t1"]].to_numpy()]
    assert list(cats["p_exact"]) == [c["p_exact"] for c in want["categories"]]


def test_another_statistic_and_the_decision_are_attributes():
    g = CASES["classic_g"]()
    want = program("classic_g")
    assert (g.statistic_name, g.statistic) == ("g", want["statistic_value"])
    assert g.chi_square == want["chi_square"] != g.statistic
    assert g.p_value == want["count"] / 2000
    assert g.sequential is None and g.decision is None
    cosine = CASES["labelled_cosine"]()
    assert cosine.statistic_name == "cosine"
    assert cosine.statistic == program("labelled_cosine")["statistic_value"]
    for case, decision in (("classic_alpha", "not_differ"),
                           ("classic_undecided", "undecided"),
                           ("labelled_alpha", "differ"),
                           ("groups_alpha", "differ")):
        r = CASES[case]()
        assert r.sequential == program(case)["sequential"], case
        assert r.decision == decision, case
        assert r.iterations == r.sequential["tables"], case
    # A boundary stops a decided run before the most tables.
    r = CASES["labelled_alpha"]()
    assert r.sequential["stopped_by"] == "boundary"
    assert r.iterations < r.sequential["most"] == 100000
    assert "decision=differ" in repr(r)


def test_a_seed_drawn_is_given_back_and_repeats_the_run():
    first = mcspectra.test(classic(), iterations=500)
    again = mcspectra.test(classic(), iterations=500, seed=first.seed)
    assert figures(again.to_dict()) == figures(first.to_dict())


def test_categories_without_mutants_are_left_out_and_named():
    df = pd.DataFrame({"a": [3, 0, 5, 2], "b": [1, 0, 4, 6]},
                      index=["w", "x", "y", "z"])
    r = mcspectra.test(df, iterations=100, seed=1)
    assert r.left_out == ["x"] and r.rows == 3
    kept = mcspectra.test(df.drop(index="x"), iterations=100, seed=1)
    assert r.count == kept.count and r.statistic == kept.statistic


@pytest.mark.parametrize("table, kwargs, text", [
    (np.array([[1, 2], [-1, 3]]), {}, "the count -1 is not a whole number"),
    (np.array([[1, 0], [2, 0]]), {}, "holds no mutants"),
    (np.array([[1, 2], [0, 0]]), {}, "only 1 category holds mutants"),
    (np.array([1, 2, 3]), {}, "not two-dimensional"),
    (np.array([[1.5, 2], [1, 3]]), {}, "not whole numbers"),
    (np.array([[1, 2], [3, 4]]), {"seed": 942377568}, "invalid seed"),
    (np.array([[1, 2], [3, 4]]), {"model": "dm"}, "needs a design"),
    (np.array([[1, 2], [3, 4]]), {"jobs": 0}, "invalid number of jobs"),
    (np.array([[1, 2], [3, 4]]), {"statistic": "t"},
     r"invalid statistic 't' \(chisq, g or cosine\)"),
    (np.array([[1, 2], [3, 4]]), {"alpha": 1.0}, "invalid alpha"),
    (np.array([[1, 2], [3, 4]]), {"alpha": 0.05, "risk": 0.5},
     "invalid risk"),
    (np.array([[1, 2], [3, 4]]), {"statistic": "g", "exact": True},
     "exact counts by the chi-square"),
])
def test_faults_are_errors_with_their_place(table, kwargs, text):
    with pytest.raises(ValueError, match=text):
        mcspectra.test(table, iterations=10, **kwargs)


def test_a_fault_names_its_cell():
    with pytest.raises(ValueError, match=r"\(table row 2, column 1\)"):
        mcspectra.test(np.array([[1, 2], [-4, 3]]), iterations=10)
    long = pd.DataFrame({"sample": ["a", "b", "a"], "category": ["x", "x", "x"],
                         "count": [1, 2, 3]})
    with pytest.raises(ValueError, match=r"given twice \(1 and 3\)"):
        mcspectra.test(long, iterations=10)
    bad = sheet().copy()
    bad.loc[2, "sample"] = "nobody"
    with pytest.raises(ValueError,
                       match=r"\"nobody\" is no count column.*design row 3"):
        mcspectra.test(matrix(), iterations=10, groups=bad)


# A run of every iteration the engine takes, which would last for hours:
# only a stop ends it.
ENDLESS = dict(iterations=4294967295, seed=1, jobs=2)


def test_ctrl_c_stops_a_long_run_and_the_next_run_is_whole():
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        mcspectra.test(classic(), **ENDLESS)
    # Within a second of the signal on an idle machine; the bound is wide
    # so that a loaded one passes too: the run itself would take hours.
    assert time.monotonic() - start < 30
    timer.join()
    r = mcspectra.test(classic(), iterations=2000, seed=12345)
    assert figures(r.to_dict())["count"] == program("classic")["count"]


def test_the_gil_is_free_while_the_engine_runs():
    failure = []

    def endless():
        try:
            mcspectra.test(matrix(), **ENDLESS)
        except RuntimeError as e:
            failure.append(str(e))

    t = threading.Thread(target=endless)
    t.start()
    # Python runs beside the engine: were the GIL held, this thread would
    # wait for the endless run.
    deadline = time.monotonic() + 30
    counted = 0
    while counted < 200000 and time.monotonic() < deadline:
        counted += 1
    _engine.cancel()
    t.join(30)
    assert not t.is_alive()
    assert counted == 200000 and failure == ["interrupted"]
