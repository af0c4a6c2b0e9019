# The R package against the program: the same tables under the same seed
# give the program's JSON object bit for bit, its text once the table's
# name and the times are left out. The program's objects are in
# program.jsonl, made by `tests/packages/cases.sh build/mcspectra` from
# the repository's top (each case's command line is there).

test_that("a seed gives the program's figures bit for bit", {
  cases <- package_cases()
  for (case in names(cases)) {
    expect_identical(figures(cases[[case]]$json, startsWith(case, "classic")),
                     figures(program(case)), label = case)
  }
})

test_that("the input's forms and the workers give the same figures", {
  want <- figures(program("groups"))
  design <- setNames(sheet()$group, sheet()$sample)
  for (run in list(
    spectra_test(longform(signatures()), iterations = 1000, seed = 42,
                 categories = TRUE, groups = sheet(), jobs = 1),
    spectra_test(as.matrix(signatures()), iterations = 1000, seed = 42,
                 categories = TRUE, groups = design, jobs = 4))) {
    expect_identical(figures(run$json), want)
  }
})

test_that("the htest holds the program's numbers", {
  r <- spectra_test(signatures()[, c("m1", "t1")], iterations = 3000,
                    seed = 99, exact = TRUE, categories = TRUE)
  # From program.jsonl's labelled_two, as R reads its 17 digits.
  expect_s3_class(r, "htest")
  expect_identical(unname(r$statistic), 12.45096279242164)
  expect_identical(r$count, 78)
  expect_identical(r$iterations, 3000)
  expect_identical(r$p.value, 78 / 3000)
  expect_identical(r$p_value_plus_one, 79 / 3001)
  expect_equal(unname(r$parameter), 5)
  expect_true(r$conf.int[1] < r$p.value && r$p.value < r$conf.int[2])
  expect_identical(attr(r$conf.int, "conf.level"), 0.95)
  expect_identical(r$seed, 99L)
  expect_identical(r$exact$p_value, 0.026951389711405919)
  cats <- r$categories
  expect_identical(cats$category, rownames(signatures()))
  expect_equal(unname(cats$counts), unname(as.matrix(signatures()[, c("m1", "t1")])))
  expect_output(print(r), "X-squared = 12.451, df = 5, p-value = 0.026")
})

test_that("a design makes the htest the groups' test", {
  r <- spectra_test(signatures(), iterations = 1000, seed = 42,
                    groups = sheet())
  expect_match(r$method, "samples as the units")
  expect_identical(r$p.value, r$group_test$p_value)
  expect_true(r$group_test$p_value > 0)
})

test_that("a drawn seed is given back and repeats the run", {
  first <- spectra_test(classic(), iterations = 500)
  again <- spectra_test(classic(), iterations = 500, seed = first$seed)
  expect_identical(figures(again$json), figures(first$json))
})

test_that("another statistic and alpha's decision are the htest's", {
  cases <- package_cases()
  # Each figure as the program's object in program.jsonl has it.
  number <- function(case, key) as.numeric(sub(sprintf('.*"%s": ([-+.0-9e]+).*', key),
                                               "\\1", program(case)))
  text <- function(case, key) sub(sprintf('.*"%s": "([a-z_]+)".*', key),
                                  "\\1", program(case))
  g <- cases$classic_g
  expect_identical(g$statistic, c(G = number("classic_g", "statistic_value")))
  expect_identical(g$chi_square, number("classic_g", "chi_square"))
  expect_false(g$statistic == g$chi_square)
  expect_identical(g$p.value, number("classic_g", "count") / 2000)
  expect_match(g$method, "likelihood-ratio \\(G\\) test")
  expect_null(g$sequential)
  cosine <- cases$labelled_cosine
  expect_identical(unname(cosine$statistic),
                   number("labelled_cosine", "statistic_value"))
  expect_null(cosine$parameter)
  expect_output(print(cosine), "cosine distance = 0.05804")
  for (case in c("classic_alpha", "classic_undecided", "labelled_alpha",
                 "groups_alpha")) {
    seq <- cases[[case]]$sequential
    expect_identical(seq$decision, text(case, "decision"), label = case)
    expect_identical(seq$stopped_by, text(case, "stopped_by"), label = case)
    expect_identical(seq$tables, number(case, "tables"), label = case)
    expect_identical(seq$tables, cases[[case]]$iterations, label = case)
    expect_identical(seq$risk, number(case, "risk"), label = case)
  }
  expect_identical(cases$labelled_alpha$sequential$decision, "differ")
  expect_identical(cases$classic_alpha$sequential$decision, "not_differ")
  expect_identical(cases$classic_undecided$sequential$decision, "undecided")
  expect_lt(cases$labelled_alpha$iterations, 100000)
  expect_output(print(cases$labelled_alpha),
                "at alpha = 0.3: the spectra differ \\(risk 0.01\\)")
})

test_that("many comparisons give the program's lines bit for bit", {
  cases <- compare_cases()
  for (case in names(cases)) {
    want <- program_tsv(case)
    want$run <- NULL
    expect_identical(as_cells(cases[[case]]), want, label = case)
  }
  pairs <- cases$pairs
  expect_equal(nrow(pairs), choose(8, 2))
  expect_identical(attr(pairs, "seed"), 21L)
  expect_true(all(pairs$q_bh >= pairs$p_value_plus_one))
  expect_identical(unique(cases$vs_alpha$b), "m1")
  expect_true(all(cases$vs_alpha$decision %in% c("differ", "not_differ")))
  expect_true(is.numeric(cases$rest_exact$p_exact))
  expect_error(spectra_test(signatures(), compare = "vs=nobody"),
               "vs=nobody: no spectrum of that name")
  expect_error(spectra_test(signatures(), compare = "most"),
               "invalid compare 'most'")
  expect_identical(cases$groups_rest$a, c("control", "treated"))
  expect_error(spectra_test(signatures(), compare = "pairs",
                            categories = TRUE), "take no categories")
  expect_error(spectra_test(signatures(), compare = "pairs", model = "dm"),
               "needs a design")
})

test_that("faults are R errors with their place", {
  cases <- list(
    list(matrix(c(1, -1, 2, 3), 2), "the count -1 .*\\(table row 2, column 1\\)"),
    list(matrix(c(1, 2, 0, 0), 2), "holds no mutants \\(column 2\\)"),
    list(matrix(c(1, 0, 2, 0), 2), "only 1 category holds mutants"),
    list(matrix(c(1.5, 1, 2, 3), 2), "not a whole number"),
    list(data.frame(a = c("x", "y"), b = 1:2), "not all counts"))
  for (k in cases) expect_error(spectra_test(k[[1]], iterations = 10), k[[2]])
  m <- matrix(1:4, 2)
  expect_error(spectra_test(m, seed = 942377568), "invalid seed")
  expect_error(spectra_test(m, model = "dm"), "needs a design")
  expect_error(spectra_test(m, jobs = 0), "invalid number of jobs")
  expect_error(spectra_test(m, statistic = "t"),
               "invalid statistic 't' \\(chisq, g or cosine\\)")
  expect_error(spectra_test(m, alpha = 1), "invalid alpha")
  expect_error(spectra_test(m, alpha = 0.05, risk = 0.5), "invalid risk")
  expect_error(spectra_test(m, statistic = "g", exact = TRUE),
               "exact counts by the chi-square")
  expect_error(spectra_test(signatures(), statistic = "cosine",
                            groups = sheet()), "groups counts by the chi-square")
  long <- data.frame(sample = c("a", "b", "a"), category = "x",
                     count = c(1, 2, 3))
  expect_error(spectra_test(long), "given twice \\(1 and 3\\)")
  bad <- sheet()
  bad$sample[3] <- "nobody"
  expect_error(spectra_test(signatures(), groups = bad),
               "\"nobody\" is no count column.*\\(design row 3, column 1\\)")
})

test_that("an interrupt stops a long run, and the next run is whole", {
  skip_on_os("windows")
  # Every iteration the engine takes, which would last for hours: only the
  # interrupt, sent half a second on, ends it.
  system(sprintf("(sleep 0.5; kill -INT %d)", Sys.getpid()), wait = FALSE)
  start <- Sys.time()
  got <- tryCatch(spectra_test(classic(), iterations = 4294967295, seed = 1,
                               jobs = 2),
                  interrupt = function(e) "interrupted")
  expect_identical(got, "interrupted")
  # Within a second of the signal on an idle machine; the bound is wide so
  # that a loaded one passes too.
  expect_lt(as.numeric(Sys.time() - start, units = "secs"), 30)
  r <- spectra_test(classic(), iterations = 2000, seed = 12345)
  expect_identical(figures(r$json, TRUE), figures(program("classic")))
})
