# The Dirichlet-multinomial fits of tests/dmmodel_test.cpp (DmFit.MatchesROptim)
# by R's optim, independent of the program: Rscript tests/tools/dm_optim.R
X <- rbind(c(12,5,3), c(4,9,7), c(15,2,8), c(6,6,1), c(2,20,9), c(1,14,3))
g <- c(1,1,1,2,2,2)
ll1 <- function(x, a) lgamma(sum(x)+1) - sum(lgamma(x+1)) + lgamma(sum(a)) - lgamma(sum(a)+sum(x)) + sum(lgamma(a+x) - lgamma(a))
sm <- function(z) { e <- exp(c(z, 0)); e / sum(e) }
# null: z = (log theta1, log theta2, 2 logits shared)
fnull <- function(z) { p <- sm(z[3:4]); -sum(sapply(1:6, function(i) ll1(X[i,], exp(z[g[i]]) * p))) }
falt <- function(z) { -sum(sapply(1:6, function(i) { p <- sm(z[2 + (g[i]-1)*2 + 1:2]); ll1(X[i,], exp(z[g[i]]) * p) })) }
best <- function(f, z0) { r <- optim(z0, f, method="Nelder-Mead", control=list(maxit=20000, reltol=1e-15));
  for (k in 1:5) r <- optim(r$par, f, method="BFGS", control=list(maxit=10000, reltol=1e-16)); r }
n <- best(fnull, c(1,1,0,0)); a <- best(falt, c(1,1,0,0,0,0))
options(digits=15)
cat("null loglik", -n$value, "\n"); cat("null theta", exp(n$par[1:2]), "\n"); cat("null p", sm(n$par[3:4]), "\n")
cat("alt loglik", -a$value, "\n"); cat("alt theta", exp(a$par[1:2]), "\n"); cat("alt p1", sm(a$par[3:4]), "\n"); cat("alt p2", sm(a$par[5:6]), "\n")
cat("lrt", 2*(n$value - a$value), "\n")
