# Maximum relative eigenvalue error against the gap g of a close pair, for each solver.
# gnuplot -e "csv='docs/accuracy.csv'; out='docs/accuracy.svg'" docs/accuracy.gp
if (!exists("csv")) csv = "docs/accuracy.csv"
if (!exists("out")) out = "docs/accuracy.svg"
set terminal svg size 900,520 dynamic font "sans,12" background "white"
set output out
set datafile separator ","
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xrange [3e-16:3e-4]
set yrange [1e-17:1e-5]
set xlabel "gap g of the close pair in Q diag(1, 1+g, 2) Q' (solid) and Q diag(1, 2, 2+g) Q' (dashed)" noenhanced
set ylabel "maximum |Δλ| / max|λ|" noenhanced
set key outside right top box noenhanced
set grid
set title "Eigenvalue error near a double eigenvalue"
# Columns 2-7: the pair (1, 1+g); 8-13: the pair (2, 2+g); in each, symeig, Eigen direct,
# Eigen iterative, LAPACK dsyevd, LAPACK dsyevr, symeig::eigh.
plot for [i=2:7] csv using 1:i with linespoints lw 2 pt 7 dt 1 lc i-1 title columnheader(i), \
     for [i=8:13] csv using 1:i with linespoints lw 2 pt 5 dt 2 lc i-7 title columnheader(i)
