# What the tests share (testthat reads it before them), and what
# tests/packages/compare.py runs beside the program and the Python package.

example <- function(name) system.file("extdata", name, package = "mcspectra")

program <- function(case) {
  lines <- readLines(test_path("program.jsonl"))
  hit <- grep(sprintf('^\\{"case": "%s", "output": ', case), lines)
  expect_length(hit, 1)
  sub('\\}$', "", sub('^\\{"case": "[a-z_]*", "output": ', "", lines[hit]))
}

# The program's lines of many comparisons (--format tsv), cell by cell.
program_tsv <- function(case) {
  lines <- readLines(test_path("program.jsonl"))
  hit <- grep(sprintf('^\\{"case": "%s", "tsv": ', case), lines)
  expect_length(hit, 1)
  text <- sub('"\\}$', "", sub('^\\{"case": "[a-z_]*", "tsv": "', "", lines[hit]))
  text <- gsub("\\t", "\t", gsub("\\n", "\n", text, fixed = TRUE),
               fixed = TRUE)
  read.delim(text = text, colClasses = "character", check.names = FALSE,
             na.strings = character())
}

# A frame of comparisons as the program prints its cells (numbers with
# 17 digits, as its TSV has them).
as_cells <- function(frame) {
  for (k in names(frame)) {
    if (is.numeric(frame[[k]]))
      frame[[k]] <- ifelse(is.na(frame[[k]]), "NA",
                           sprintf("%.17g", frame[[k]]))
  }
  attr(frame, "seed") <- NULL
  attr(frame, "iterations") <- NULL
  frame
}

# Each case of many comparisons as this package runs it.
compare_cases <- function() {
  s <- signatures()
  list(
    pairs = spectra_test(s, iterations = 500, seed = 21, compare = "pairs"),
    vs_alpha = spectra_test(s, iterations = 100000, seed = 4, alpha = 0.05,
                            compare = "vs=m1"),
    rest_exact = spectra_test(s[, c("m1", "m2", "t1")], iterations = 300,
                              seed = 4, exact = TRUE, compare = "rest"),
    rest_g = spectra_test(s, iterations = 400, seed = 6, statistic = "g",
                          compare = "rest"),
    groups_rest = spectra_test(longform(s), iterations = 500, seed = 3,
                               groups = sheet(), compare = "rest"))
}

# The object's text without the table's name and the times (and, for a
# classic table, the spectra's names the program's object has not).
figures <- function(json, classic = FALSE) {
  json <- sub('"file": "([^"\\\\]|\\\\.)*", ', "", json)
  json <- gsub(', "seconds": [-+.0-9e]+', "", json)
  if (classic) json <- sub('"spectra": \\["column 1", "column 2"\\], ', "",
                           json)
  json
}

classic <- function() {
  d <- scan(example("c5ne491g.d8t"), quiet = TRUE)
  matrix(d, ncol = 2, byrow = TRUE)
}
signatures <- function() read.csv(example("groups_matrix.csv"), row.names = 1,
                                  check.names = FALSE)
sheet <- function() read.csv(example("groups_sheet.csv"))
longform <- function(m) {
  data.frame(sample = rep(colnames(m), each = nrow(m)),
             category = rep(rownames(m), times = ncol(m)),
             count = unlist(m, use.names = FALSE))
}

# Each case of program.jsonl as this package runs it.
package_cases <- function() {
  m <- classic()
  list(
    classic = spectra_test(m[, 1], m[, 2], iterations = 2000, seed = 12345),
    classic_position = spectra_test(m, iterations = 1500, seed = 3,
                                    spectra_type = "Position"),
    classic_categories = spectra_test(m, iterations = 2000, seed = 7,
                                      categories = TRUE, jobs = 3),
    labelled_two = spectra_test(signatures()[, c("m1", "t1")],
                                iterations = 3000, seed = 99, exact = TRUE,
                                categories = TRUE),
    labelled_wide = spectra_test(signatures(), iterations = 1000, seed = 5),
    groups = spectra_test(signatures(), iterations = 1000, seed = 42,
                          categories = TRUE, groups = sheet()),
    groups_model = spectra_test(signatures(), iterations = 199, seed = 11,
                                groups = sheet(), model = "dm"),
    classic_g = spectra_test(m, iterations = 2000, seed = 12345,
                             statistic = "g"),
    classic_alpha = spectra_test(m, iterations = 100000, seed = 8,
                                 statistic = "g", alpha = 0.01, risk = 0.05),
    classic_undecided = spectra_test(m, iterations = 2000, seed = 12345,
                                     alpha = 0.05, categories = TRUE),
    labelled_alpha = spectra_test(signatures()[, c("m1", "t1")],
                                  iterations = 100000, seed = 1,
                                  statistic = "g", alpha = 0.3, risk = 0.01),
    labelled_cosine = spectra_test(signatures(), iterations = 1000, seed = 5,
                                   statistic = "cosine", categories = TRUE),
    groups_alpha = spectra_test(signatures(), iterations = 5000, seed = 42,
                                groups = sheet(), alpha = 0.05))
}
