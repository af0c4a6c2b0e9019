"""mcspectra: whether mutational spectra differ, by the Monte Carlo
chi-square test on tables with fixed margins, computed by the program's
own engine (the same figures as `mcspectra -n N -s SEED --format json`,
bit for bit, for the same table and seed).

    >>> import mcspectra
    >>> r = mcspectra.test(df, iterations=10000, seed=1)
    >>> r.p_value, r.limits

`df` is a pandas DataFrame with the categories as its index and the
spectra as its columns (a signature matrix indexed by MutationType), a
2-D numpy array of counts (rows the categories), or a long DataFrame with
the columns sample, category and count. `groups` (a DataFrame with the
columns sample and group, and optionally stratum, or a dict of sample to
group) makes the spectra samples and compares their groups.
"""
import json

import numpy as np

from . import _engine

__all__ = ["test", "Result"]

_TYPES = {None: 0, "PositionAndType": 1, "Position": 2}


class Result:
    """A run's result: its figures as attributes, and to_dict(), the
    program's JSON object.

    statistic          the observed statistic that ordered the tables
                       (the chi-square, G or the cosine distance)
    statistic_name     "chisq", "g" or "cosine"
    chi_square         the observed chi-square statistic
    p_value            count / iterations (None with no iteration)
    count              random tables at least as extreme as the observed
    iterations         random tables drawn
    p_value_plus_one   (count + 1) / (iterations + 1)
    limits             the exact binomial (Clopper-Pearson) 95% limits of p
    confidence_limits  the 95% limits the program's screen shows (Wald's)
    seed               the generator's seed (the one drawn when none given)
    exact              the exact p value's dict (p_value, lower, upper,
                       seconds) when asked for and computed, else None
    spectra, rows, mutants, left_out, warnings   as in the JSON object
    categories         a DataFrame of the figures of each category (with
                       categories=True), indexed by the category
    groups             the group test's dict (with groups), else None
    sequential         with alpha, the decision's dict: alpha, risk,
                       decision ("differ", "not_differ" or "undecided"),
                       tables (those drawn), most, stopped_by ("boundary"
                       or "limit"); else None
    decision           its decision, or None
    """

    def __init__(self, obj):
        self._obj = obj
        self.statistic_name = obj.get("statistic_name", "chisq")
        self.chi_square = obj["chi_square"]
        self.statistic = obj.get("statistic_value", obj["chi_square"])
        self.p_value = obj["p_value"]
        self.count = obj["count"]
        self.iterations = obj["iterations"]
        self.p_value_plus_one = obj["p_value_plus_one"]
        self.limits = _pair(obj["exact_limits"])
        self.confidence_limits = _pair(obj["confidence_limits"])
        self.seed = obj["seed"]
        self.exact = obj.get("exact")
        self.spectra = obj.get("spectra", [])
        self.rows = obj["rows"]
        self.mutants = obj["mutants"]
        self.left_out = obj.get("left_out", [])
        self.warnings = obj.get("warnings", [])
        self.groups = obj.get("group_test")
        self.categories = _categories(obj.get("categories"))
        self.sequential = obj.get("sequential")
        self.decision = (None if self.sequential is None
                         else self.sequential["decision"])

    def to_dict(self):
        """The program's JSON object of the run, as a dict."""
        return json.loads(json.dumps(self._obj))

    def __repr__(self):
        p = "NA" if self.p_value is None else "%.6g" % self.p_value
        d = "" if self.decision is None else " decision=%s" % self.decision
        return ("<mcspectra.Result %s=%.6g p_value=%s count=%d "
                "iterations=%d seed=%d%s>" % (self.statistic_name,
                                               self.statistic, p, self.count,
                                               self.iterations, self.seed, d))


def _pair(v):
    return None if v is None else (v[0], v[1])


def _categories(rows):
    if rows is None:
        return None
    import pandas as pd
    flat = []
    for r in rows:
        flat.append({k: (tuple(v) if isinstance(v, list) else v)
                     for k, v in r.items()})
    df = pd.DataFrame(flat)
    if "label" in df.columns:
        df = df.set_index("label")
    return df


# The columns of whole numbers among the comparisons'.
_WHOLE = ("mutants_a", "mutants_b", "seed", "comparison", "comparisons",
          "tables")


def _comparisons(run):
    import pandas as pd
    df = pd.DataFrame(run["columns"])
    for c in _WHOLE:
        if c in df.columns:
            df[c] = df[c].astype(np.int64)
    df.attrs["seed"] = run["seed"]
    df.attrs["iterations"] = run["iterations"]
    return df


def _design(groups):
    """samples, groups and strata from a DataFrame or a dict."""
    if isinstance(groups, dict):
        return ([str(k) for k in groups], [str(v) for v in groups.values()],
                [])
    cols = {str(c).lower(): c for c in groups.columns}
    for need in ("sample", "group"):
        if need not in cols:
            raise ValueError("groups needs the columns sample and group")
    strata = ([str(v) for v in groups[cols["stratum"]]]
              if "stratum" in cols else [])
    return ([str(v) for v in groups[cols["sample"]]],
            [str(v) for v in groups[cols["group"]]], strata)


def _is_long(table):
    cols = {str(c).lower() for c in getattr(table, "columns", [])}
    return {"sample", "category", "count"} <= cols


def _counts(values):
    a = np.asarray(values)
    if a.dtype.kind not in "iub":
        if a.dtype.kind == "f" and np.all(np.isfinite(a)) and \
                np.all(a == np.floor(a)):
            a = a.astype(np.int64)
        else:
            raise ValueError("the counts are not whole numbers")
    return np.ascontiguousarray(a, dtype=np.int64)


def _table(table):
    """counts, labels, spectra of a wide or long table."""
    if _is_long(table):
        cols = {str(c).lower(): c for c in table.columns}
        return _engine.widen([str(v) for v in table[cols["sample"]]],
                             [str(v) for v in table[cols["category"]]],
                             [int(v) for v in _counts(table[cols["count"]])])
    if hasattr(table, "columns") and hasattr(table, "index"):
        return (_counts(table.to_numpy()), [str(v) for v in table.index],
                [str(v) for v in table.columns])
    a = _counts(table)
    if a.ndim != 2:
        raise ValueError("the table is not two-dimensional")
    return a, [], []


def test(table, iterations=10000, seed=None, jobs=None, exact=False,
         categories=False, groups=None, exact_seconds=10.0, model=None,
         spectra_type=None, statistic="chisq", alpha=None, risk=1e-3,
         compare=None, name="table"):
    """Whether the spectra of table differ: the Monte Carlo chi-square test
    of `iterations` random tables with its margins (the program's -n), from
    the generator seeded with `seed` (-s; drawn when None), on `jobs`
    worker threads (-j; every processor when None; the figures are the same
    for any count). exact: also the exact p value (--exact, within
    exact_seconds); categories: each category's figures (--categories);
    groups: the samples' design (--groups); model="dm": the
    Dirichlet-multinomial test of the design (--model dm); spectra_type:
    "Position" or "PositionAndType", the program's command word;
    statistic: what orders the random tables, "chisq", "g" (the likelihood
    ratio) or "cosine" (the cosine distance) (--statistic); alpha: decide
    whether p <= alpha, drawing tables until the decision is certain to
    the risk `risk` (--alpha, --risk), `iterations` the most; compare:
    many tests of two spectra (--compare), "pairs" (each pair), "rest"
    (each spectrum against the others pooled) or "vs=NAME" (each against
    the spectrum NAME; with groups, of the groups, each its samples
    pooled), which returns a DataFrame instead, a row a
    comparison, with the columns of the program's --format tsv but its
    run (the q values q_bh and p_holm over all of them; with alpha each
    one's decision and tables), and attrs seed and iterations. Returns a
    Result; raises ValueError for a table or options that do not fit, and
    KeyboardInterrupt when Ctrl-C stops the run."""
    counts, labels, spectra = _table(table)
    samples, gnames, strata = _design(groups) if groups is not None \
        else ([], [], [])
    if model not in (None, "dm"):
        raise ValueError("invalid model %r (dm)" % (model,))
    if spectra_type not in _TYPES:
        raise ValueError("invalid spectra_type %r (Position or "
                         "PositionAndType)" % (spectra_type,))
    if not 0 <= int(iterations) <= 4294967295:
        raise ValueError("invalid number of iterations %r (a whole number "
                         "from 0 to 4294967295)" % (iterations,))
    if jobs is not None and not 1 <= int(jobs) <= 1024:
        raise ValueError("invalid number of jobs %r (a whole number from 1 "
                         "to 1024)" % (jobs,))
    if compare is not None and not (isinstance(compare, str) and compare):
        raise ValueError("invalid compare %r (pairs, rest or vs=NAME)"
                         % (compare,))
    if not isinstance(statistic, str):
        raise ValueError("invalid statistic %r (chisq, g or cosine)"
                         % (statistic,))
    text = _engine.run(counts, labels, spectra, samples, gnames, strata,
                       int(iterations), None if seed is None else int(seed),
                       0 if jobs is None else int(jobs), bool(exact),
                       float(exact_seconds), bool(categories),
                       model == "dm", _TYPES[spectra_type], statistic,
                       None if alpha is None else float(alpha), float(risk),
                       compare or "", str(name))
    if compare is not None:
        return _comparisons(text)
    return Result(json.loads(text))
