\name{spectra_test}
\alias{spectra_test}
\title{Whether mutational spectra differ}
\description{
The Monte Carlo chi-square test of homogeneity on tables with fixed
margins, computed by the mcspectra program's own engine: for the same
table and seed the figures are the program's (\code{mcspectra -n N -s
SEED}) bit for bit. With a design (\code{groups}) the samples are the
units, and the test is that of the groups.
}
\usage{
spectra_test(x, y = NULL, iterations = 10000, seed = NULL, jobs = NULL,
             exact = FALSE, categories = FALSE, groups = NULL,
             exact_seconds = 10, model = NULL, spectra_type = NULL,
             statistic = "chisq", alpha = NULL, risk = 1e-3,
             compare = NULL)
}
\arguments{
\item{x}{a matrix or data frame of counts, a row a category (its rownames
  the labels) and a column a spectrum (a signature matrix); or a count
  vector, with \code{y} the other; or a long data frame with the columns
  \code{sample}, \code{category} and \code{count}.}
\item{y}{the second spectrum's counts when \code{x} is a vector.}
\item{iterations}{random tables to draw (the program's \code{-n}), 0 to
  4294967295.}
\item{seed}{the generator's seed, 0 to 942377567 (\code{-s}); drawn when
  \code{NULL}, and given back in the result.}
\item{jobs}{worker threads (\code{-j}); every processor when \code{NULL}.
  The figures are the same for any count.}
\item{exact}{also the exact p value (\code{--exact}).}
\item{categories}{each category's figures (\code{--categories}).}
\item{groups}{the samples' design (\code{--groups}): a data frame with the
  columns \code{sample} and \code{group} (and optionally \code{stratum}),
  or a vector of groups named by the samples.}
\item{exact_seconds}{the time the exact p value may take.}
\item{model}{\code{"dm"}: the Dirichlet-multinomial test of the design.}
\item{spectra_type}{\code{"Position"} or \code{"PositionAndType"}.}
\item{statistic}{what orders the random tables (the program's
  \code{--statistic}): \code{"chisq"}, \code{"g"} (the likelihood ratio)
  or \code{"cosine"} (the cosine distance).}
\item{alpha}{decide whether p <= alpha (\code{--alpha}), drawing tables
  until the decision is certain to the risk \code{risk} (\code{--risk}),
  \code{iterations} the most.}
\item{risk}{the chance of a wrong decision \code{alpha} allows.}
\item{compare}{many tests of two spectra (\code{--compare}):
  \code{"pairs"} (each pair), \code{"rest"} (each spectrum against the
  others pooled) or \code{"vs=NAME"} (each against the spectrum NAME);
  with \code{groups}, of the groups, each its samples pooled.}
}
\value{
An object of class \code{htest}: \code{statistic} (the statistic that
ordered the tables: the chi-square, G or the cosine distance; the
chi-square is in \code{chi_square} too), \code{parameter} (its degrees of
freedom; none for the cosine distance), \code{p.value}
(count / iterations; with a design the group test's), \code{conf.int}
(its exact Clopper-Pearson 95\% limits), \code{method}, \code{data.name},
and \code{count}, \code{iterations}, \code{p_value_plus_one},
\code{confidence_limits} (the limits the program's screen shows),
\code{seed}, \code{exact} (the exact p value's list, or \code{NULL}),
\code{rows}, \code{mutants}, \code{spectra}, \code{left_out},
\code{warnings}, \code{group_test}, \code{sequential} (with \code{alpha}:
its \code{decision}, \code{"differ"}, \code{"not_differ"} or
\code{"undecided"}, the \code{tables} drawn and what stopped them), \code{categories} (a data frame, with
\code{categories = TRUE}) and \code{json} (the program's JSON object).
With \code{compare}, a data frame instead: a row a comparison, the
columns of the program's \code{--compare ... --format tsv} but its
\code{run} (the q values \code{q_bh} and \code{p_holm} over all of
them; with \code{alpha} each one's \code{decision} and \code{tables}),
and the attributes \code{seed} and \code{iterations}.
An interrupt (Ctrl-C) stops a long run.
}
\examples{
d <- scan(system.file("extdata", "c5ne491g.d8t", package = "mcspectra"))
m <- matrix(d, ncol = 2, byrow = TRUE)
spectra_test(m[, 1], m[, 2], iterations = 2000, seed = 1, jobs = 1)
}
