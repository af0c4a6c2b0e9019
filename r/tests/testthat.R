library(testthat)
library(mcspectra)

test_check("mcspectra")
