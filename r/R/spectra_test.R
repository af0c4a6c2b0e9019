#' Whether mutational spectra differ
#'
#' The Monte Carlo chi-square test of homogeneity on tables with fixed
#' margins, by the mcspectra program's own engine: for the same table and
#' seed the figures are the program's (\code{mcspectra -n N -s SEED}) bit
#' for bit.
#'
#' @param x a matrix or data frame of counts, a row a category (its
#'   rownames the labels) and a column a spectrum; or a count vector, with
#'   \code{y} the other; or a long data frame with the columns
#'   \code{sample}, \code{category} and \code{count}.
#' @param y the second spectrum's counts when \code{x} is a vector.
#' @param iterations random tables to draw (the program's \code{-n}).
#' @param seed the generator's seed, 0 to 942377567 (\code{-s}); drawn
#'   when \code{NULL}, and given back in the result.
#' @param jobs worker threads (\code{-j}); every processor when
#'   \code{NULL}. The figures are the same for any count.
#' @param exact also the exact p value (\code{--exact}).
#' @param categories each category's figures (\code{--categories}).
#' @param groups the samples' design (\code{--groups}): a data frame with
#'   the columns \code{sample} and \code{group} (and optionally
#'   \code{stratum}), or a named vector of groups.
#' @param exact_seconds the time the exact p value may take.
#' @param model \code{"dm"}: the Dirichlet-multinomial test of the design.
#' @param spectra_type \code{"Position"} or \code{"PositionAndType"}.
#' @param statistic what orders the random tables (\code{--statistic}):
#'   \code{"chisq"}, \code{"g"} (the likelihood ratio) or \code{"cosine"}
#'   (the cosine distance).
#' @param alpha decide whether p <= alpha (\code{--alpha}), drawing tables
#'   until the decision is certain to the risk \code{risk} (\code{--risk}),
#'   \code{iterations} the most; the result's \code{sequential} holds the
#'   decision.
#' @param risk the chance of a wrong decision that \code{alpha} allows.
#' @param compare many tests of two spectra (\code{--compare}):
#'   \code{"pairs"} (each pair), \code{"rest"} (each spectrum against the
#'   others pooled) or \code{"vs=NAME"} (each against the spectrum NAME);
#'   with \code{groups}, of the groups, each its samples pooled.
#' @return an object of class \code{htest}; with \code{compare} a data
#'   frame, a row a comparison, with the columns of the program's
#'   \code{--format tsv} (but its \code{run}) and the attributes
#'   \code{seed} and \code{iterations}.
spectra_test <- function(x, y = NULL, iterations = 10000, seed = NULL,
                         jobs = NULL, exact = FALSE, categories = FALSE,
                         groups = NULL, exact_seconds = 10, model = NULL,
                         spectra_type = NULL, statistic = "chisq",
                         alpha = NULL, risk = 1e-3, compare = NULL) {
  dname <- if (is.null(y)) deparse1(substitute(x)) else
    paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
  table <- as_counts(x, y)
  design <- as_design(groups)
  whole <- function(v, lo, hi, what) {
    if (!is.numeric(v) || length(v) != 1 || is.na(v) || v != floor(v) ||
        v < lo || v > hi)
      stop(sprintf("invalid %s (a whole number from %.0f to %.0f)", what,
                   lo, hi), call. = FALSE)
    as.numeric(v)
  }
  types <- c(Position = 2L, PositionAndType = 1L)
  if (!is.null(spectra_type) && !(spectra_type %in% names(types)))
    stop("invalid spectra_type (Position or PositionAndType)", call. = FALSE)
  if (!is.null(model) && !identical(model, "dm"))
    stop("invalid model (dm)", call. = FALSE)
  word <- function(v) is.character(v) && length(v) == 1 && !is.na(v)
  if (!word(statistic))
    stop("invalid statistic (chisq, g or cosine)", call. = FALSE)
  if (!is.null(compare) && !word(compare))
    stop("invalid compare (pairs, rest or vs=NAME)", call. = FALSE)
  fraction <- function(v, hi, what, like) {
    if (!is.numeric(v) || length(v) != 1 || is.na(v) || v <= 0 || v >= hi)
      stop(sprintf("invalid %s (a number between 0 and %s, such as %s)",
                   what, hi, like), call. = FALSE)
    as.numeric(v)
  }
  options <- list(
    iterations = whole(iterations, 0, 4294967295, "number of iterations"),
    seed = if (is.null(seed)) NULL else
      whole(seed, 0, 942377567, "seed"),
    jobs = if (is.null(jobs)) 0L else
      as.integer(whole(jobs, 1, 1024, "number of jobs")),
    exact = isTRUE(exact), exact_seconds = as.numeric(exact_seconds),
    categories = isTRUE(categories), model = identical(model, "dm"),
    spectra_type = if (is.null(spectra_type)) 0L else
      types[[spectra_type]],
    statistic = statistic,
    alpha = if (is.null(alpha)) NULL else fraction(alpha, 1, "alpha", "0.05"),
    risk = fraction(risk, 0.5, "risk", "1e-3"),
    compare = compare)
  r <- .Call(mcs_run, table$counts, table$labels, table$spectra,
             design$sample, design$group, design$stratum, options, dname)
  if (!is.null(compare)) return(as_comparisons(r))
  as_htest(r, dname, ncol(table$counts), design)
}

# The comparisons' lines as a data frame, with the run's seed.
as_comparisons <- function(r) {
  frame <- as.data.frame(r$columns, stringsAsFactors = FALSE,
                         check.names = FALSE)
  attr(frame, "seed") <- r$seed
  attr(frame, "iterations") <- r$iterations
  frame
}

# The counts as a numeric matrix with its labels and spectra's names.
as_counts <- function(x, y) {
  if (!is.null(y)) {
    if (length(x) != length(y))
      stop("x and y differ in length", call. = FALSE)
    m <- cbind(as.numeric(x), as.numeric(y))
    nm <- names(x)
    return(list(counts = m, labels = nm, spectra = NULL))
  }
  if (is.data.frame(x)) {
    low <- tolower(names(x))
    if (all(c("sample", "category", "count") %in% low)) {
      col <- function(n) x[[which(low == n)[1]]]
      m <- .Call(mcs_widen, as.character(col("sample")),
                 as.character(col("category")), as.numeric(col("count")))
      return(list(counts = m, labels = rownames(m), spectra = colnames(m)))
    }
    if (!all(vapply(x, is.numeric, TRUE)))
      stop("the data frame's columns are not all counts (a long table ",
           "names the columns sample, category and count)", call. = FALSE)
    x <- as.matrix(x)
  }
  if (!is.matrix(x) || !is.numeric(x))
    stop("x is no matrix of counts, nor a data frame", call. = FALSE)
  storage.mode(x) <- "double"
  list(counts = x, labels = rownames(x), spectra = colnames(x))
}

# The design as three character vectors (strata NULL without).
as_design <- function(groups) {
  if (is.null(groups)) return(list(sample = NULL, group = NULL,
                                   stratum = NULL))
  if (is.data.frame(groups)) {
    low <- tolower(names(groups))
    if (!all(c("sample", "group") %in% low))
      stop("groups needs the columns sample and group", call. = FALSE)
    col <- function(n) as.character(groups[[which(low == n)[1]]])
    return(list(sample = col("sample"), group = col("group"),
                stratum = if ("stratum" %in% low) col("stratum") else NULL))
  }
  if (is.null(names(groups)))
    stop("groups is no data frame nor a vector named by the samples",
         call. = FALSE)
  list(sample = names(groups), group = as.character(groups), stratum = NULL)
}

# With a design the test is the groups' (samples as the units): its p
# value and limits are the htest's, the pooled table's stay in count,
# iterations and the rest.
as_htest <- function(r, dname, columns, design) {
  grouped <- !is.null(design$sample)
  spectra <- if (grouped) length(r$spectra) else columns
  df <- (r$rows - 1) * (spectra - 1)
  # (A group test that counted every reassignment has no limits: its p
  # value is exact.)
  conf <- if (grouped) r$group_test$exact_limits else r$exact_limits
  if (anyNA(conf)) conf <- NULL else attr(conf, "conf.level") <- 0.95
  method <- if (grouped) {
    paste("Group test of spectra, samples as the units (mcspectra,",
          if (isTRUE(r$group_test$exact)) "every reassignment)" else
            paste(format(r$group_test$iterations, scientific = FALSE),
                  "reassignments drawn)"))
  } else {
    test <- c(chisq = "chi-square", g = "likelihood-ratio (G)",
              cosine = "cosine-distance")[[r$statistic_name]]
    paste("Monte Carlo", test, "test of spectra (mcspectra,",
          format(r$iterations, scientific = FALSE), "random tables)")
  }
  seq <- r$sequential
  if (!is.null(seq)) {
    method <- paste0(method, "; at alpha = ", format(seq$alpha), ": ",
                     c(differ = "the spectra differ",
                       not_differ = "the spectra do not differ",
                       undecided = "undecided")[[seq$decision]],
                     " (risk ", format(seq$risk), ")")
  }
  statistic <- switch(r$statistic_name,
                      chisq = c("X-squared" = r$chi_square),
                      g = c(G = r$statistic_value),
                      cosine = c("cosine distance" = r$statistic_value))
  out <- list(
    statistic = statistic,
    parameter = if (r$statistic_name == "cosine") NULL else c(df = df),
    p.value = if (grouped) r$group_test$p_value else r$p_value,
    conf.int = conf,
    method = method,
    data.name = dname,
    count = r$count,
    iterations = r$iterations,
    p_value_plus_one = r$p_value_plus_one,
    confidence_limits = r$confidence_limits,
    seed = r$seed,
    exact = r$exact,
    rows = r$rows,
    mutants = r$mutants,
    spectra = r$spectra,
    left_out = r$left_out,
    warnings = r$warnings,
    group_test = r$group_test,
    chi_square = r$chi_square,
    sequential = r$sequential,
    json = r$json)
  if (!is.null(r$categories)) {
    cats <- r$categories
    frame <- data.frame(category = cats$category, stringsAsFactors = FALSE)
    names_of <- if (length(r$spectra)) r$spectra else
      paste("column", seq_len(ncol(cats$counts)))
    for (what in c("counts", "expected", "residual")) {
      m <- cats[[what]]
      colnames(m) <- names_of
      frame[[what]] <- m
    }
    for (what in c("contribution", "p_exact", "p_holm", "p_bh", "p_maxt",
                   "p_maxt_lower", "p_maxt_upper"))
      frame[[what]] <- cats[[what]]
    out$categories <- frame
  }
  class(out) <- "htest"
  out
}

