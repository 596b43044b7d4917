# Turns the JSON of `vorn-pqc speed ... --format json` into SVG charts with
# gnuplot: for each benchmark, the ratio vorn-pqc / OpenSSL 3.5 of every
# operation at every level, and the TLS handshakes per second of both sides.
# Run through scripts/speed-charts.sh.
#   -DIN=<figures.json> -DOUT=<directory> [-DGNUPLOT=<gnuplot>] [-DKEEP=ON]
cmake_minimum_required(VERSION 3.25)
if(NOT IN OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DIN=figures.json -DOUT=dir [-DGNUPLOT=gnuplot] -P speed-charts.cmake")
endif()
if(NOT GNUPLOT)
  set(GNUPLOT gnuplot)
endif()
file(READ "${IN}" doc)
string(JSON n ERROR_VARIABLE jerr LENGTH "${doc}" results)
if(jerr)
  message(FATAL_ERROR "${IN}: not the JSON of vorn-pqc speed (${jerr})")
endif()
if(n EQUAL 0)
  message(FATAL_ERROR "${IN}: no figures")
endif()
file(MAKE_DIRECTORY "${OUT}")

# The run, said under every chart's title.
set(about "")
foreach(key cpu machine cpus openssl tool date)
  string(JSON v ERROR_VARIABLE missing GET "${doc}" ${key})
  if(missing)
    set(v "?")
  endif()
  set(run_${key} "${v}")
endforeach()
string(SUBSTRING "${run_date}" 0 10 run_day)
set(about "${run_cpu} (${run_machine}, ${run_cpus} CPUs), ${run_openssl}, ${run_tool}, ${run_day}")

# What each benchmark compares, for the titles.
set(title_keccak "Hash throughput: vorn-pqc's Keccak and SHA-256 against OpenSSL 3.5's EVP")
set(title_mlkem "ML-KEM: VORN_KEM_* against OpenSSL 3.5's EVP (-x: expanded keys)")
set(title_mldsa "ML-DSA: VORN_MLDSA_* against OpenSSL 3.5's EVP (-x: expanded keys)")
set(title_slhdsa "SLH-DSA: VORN_SLHDSA_* against OpenSSL 3.5's EVP")
set(title_provider "Through EVP: vornprovider against OpenSSL 3.5's default provider")

# Collect: the benchmarks, their algorithms and each algorithm's operations
# in the order of the run. Values are kept under a hash of their key, since
# names hold characters a variable name cannot.
set(benches "")
set(tls_rows "")
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  foreach(key benchmark algorithm operation unit)
    string(JSON ${key} GET "${doc}" results ${i} ${key})
  endforeach()
  foreach(key vorn openssl ratio)
    string(JSON t TYPE "${doc}" results ${i} ${key})
    if(t STREQUAL "NUMBER")
      string(JSON ${key} GET "${doc}" results ${i} ${key})
    else()
      set(${key} "?")
    endif()
  endforeach()
  if(benchmark STREQUAL "tls")
    list(APPEND tls_rows "${i}")
    continue()
  endif()
  # Throughput figures (the hashes) differ in what each measures: one bar
  # each rather than a sparse table.
  if(unit STREQUAL "MB/s")
    set(algorithm "${algorithm}: ${operation}")
    set(operation "throughput")
  endif()
  string(MAKE_C_IDENTIFIER "${benchmark}" b)
  if(NOT b IN_LIST benches)
    list(APPEND benches "${b}")
    set(name_${b} "${benchmark}")
    set(algs_${b} "")
  endif()
  string(MD5 a "${b}|${algorithm}")
  if(NOT DEFINED alg_${a})
    set(alg_${a} "${algorithm}")
    list(APPEND algs_${b} "${a}")
    set(ops_${a} "")
  endif()
  list(APPEND ops_${a} "${operation}")
  string(MD5 k "${b}|${algorithm}|${operation}")
  set(ratio_${k} "${ratio}")
endforeach()

# gnuplot's common settings; `noenhanced` keeps names such as x25519_mlkem768
# as they are.
function(gnuplot_head out file width title ylabel)
  set(${out} "set terminal svg size ${width},500 dynamic noenhanced font 'sans,12' background rgb 'white'
set encoding utf8
set output '${file}'
set title \"${title}\"
set label 99 \"${about}\" at screen 0.5, screen 0.03 center font ',10' textcolor rgb '#555555'
set bmargin 6
set datafile separator '\\t'
set datafile missing '?'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 1
set ylabel '${ylabel}'
set yrange [0:*]
set offsets 0, 0, graph 0.12, 0
set grid ytics
set key outside right top autotitle columnhead
set xtics nomirror scale 0
set ytics nomirror
set border 3
" PARENT_SCOPE)
endfunction()

set(written "")
set(status 0)
function(plot script svg)
  file(WRITE "${OUT}/${svg}.gp" "${script}")
  execute_process(COMMAND "${GNUPLOT}" "${OUT}/${svg}.gp" RESULT_VARIABLE rc ERROR_VARIABLE gerr)
  if(NOT KEEP)  # -DKEEP=ON leaves the gnuplot scripts and data for editing
    file(REMOVE "${OUT}/${svg}.gp")
  endif()
  if(NOT rc EQUAL 0)
    file(REMOVE "${OUT}/${svg}.svg")
    message(SEND_ERROR "gnuplot failed on ${svg}.svg (${rc}):\n${gerr}")
    set(status 1 PARENT_SCOPE)
  else()
    list(APPEND written "${OUT}/${svg}.svg")
    set(written "${written}" PARENT_SCOPE)
  endif()
endfunction()

# ---- ratio charts: one per benchmark and set of operations (the provider's
# KEM flows and signature flows are separate charts) ----
foreach(b IN LISTS benches)
  set(groups "")
  foreach(a IN LISTS algs_${b})
    string(MD5 g "${ops_${a}}")
    if(NOT g IN_LIST groups)
      list(APPEND groups "${g}")
      set(members_${g} "")
      set(gops_${g} "${ops_${a}}")
    endif()
    list(APPEND members_${g} "${a}")
  endforeach()
  list(LENGTH groups ngroups)
  set(part 0)
  foreach(g IN LISTS groups)
    math(EXPR part "${part} + 1")
    set(svg "ratio-${name_${b}}")
    if(ngroups GREATER 1)
      set(svg "${svg}-${part}")
    endif()
    # One row per algorithm, one column per operation.
    set(data "algorithm")
    foreach(op IN LISTS gops_${g})
      string(APPEND data "\t${op}")
    endforeach()
    string(APPEND data "\n")
    foreach(a IN LISTS members_${g})
      string(APPEND data "${alg_${a}}")
      foreach(op IN LISTS gops_${g})
        string(MD5 k "${b}|${alg_${a}}|${op}")
        string(APPEND data "\t${ratio_${k}}")
      endforeach()
      string(APPEND data "\n")
    endforeach()
    file(WRITE "${OUT}/${svg}.dat" "${data}")
    list(LENGTH gops_${g} nops)
    list(LENGTH members_${g} nrows)
    math(EXPR width "300 + ${nrows} * (${nops} * 34 + 30)")
    if(width LESS 860)
      set(width 860)
    endif()
    set(title "${title_${b}}")
    if(title STREQUAL "")
      set(title "Benchmark ${name_${b}}: vorn-pqc against OpenSSL 3.5")
    endif()
    gnuplot_head(script "${OUT}/${svg}.svg" ${width} "${title}" "vorn-pqc / OpenSSL 3.5")
    math(EXPR lastcol "${nops} + 1")
    math(EXPR cluster_px "${nops} * 34 + 30")
    set(longest 0)
    foreach(a IN LISTS members_${g})
      string(LENGTH "${alg_${a}}" len)
      if(len GREATER longest)
        set(longest ${len})
      endif()
    endforeach()
    math(EXPR xmax "${nrows} * 10 - 4")
    string(APPEND script "set xrange [-0.6:${xmax}/10.0]\n")
    math(EXPR name_px "${longest} * 8")
    if(name_px GREATER cluster_px)
      # Slanted names need room below and, for the first, to the left.
      math(EXPR bmargin "5 + ${longest} * 20 / 100")
      math(EXPR lmargin "${longest} * 90 / 100 - 3")
      if(lmargin LESS 10)
        set(lmargin 10)
      endif()
      string(APPEND script "set xtics rotate by 25 right\nset bmargin ${bmargin}\nset lmargin ${lmargin}\n")
    endif()
    # Bars of a cluster sit 1/(bars + gap) apart around the cluster's x.
    string(APPEND script "nb = ${nops}
plot for [i=2:${lastcol}] '${OUT}/${svg}.dat' using i:xtic(1) title columnheader(i), \\
     1 with lines dt 2 lw 1.5 lc rgb '#b00000' title 'OpenSSL 3.5 = 1 (above: faster)', \\
     for [i=2:${lastcol}] '' using ($0 + (i - 2 - (nb - 1) / 2.0) / (nb + 1.0)):i:(sprintf('%.2f', column(i))) \\
         with labels rotate by 90 left offset 0, 0.3 font ',9' notitle
")
    plot("${script}" "${svg}")
    if(NOT KEEP)
      file(REMOVE "${OUT}/${svg}.dat")
    endif()
  endforeach()
endforeach()

# ---- TLS: handshakes per second of both sides, by group ----
if(tls_rows)
  set(data "group\tvornprovider preferred\tdefault provider only\tratio\n")
  set(nrows 0)
  set(certs "")
  foreach(i IN LISTS tls_rows)
    string(JSON operation GET "${doc}" results ${i} operation)
    string(REGEX REPLACE " handshake$" "" cert "${operation}")
    list(APPEND certs "${cert}")
  endforeach()
  list(REMOVE_DUPLICATES certs)
  list(LENGTH certs ncerts)
  foreach(i IN LISTS tls_rows)
    foreach(key algorithm operation)
      string(JSON ${key} GET "${doc}" results ${i} ${key})
    endforeach()
    foreach(key vorn openssl ratio)
      string(JSON t TYPE "${doc}" results ${i} ${key})
      if(t STREQUAL "NUMBER")
        string(JSON v GET "${doc}" results ${i} ${key})
      else()
        set(v "?")
      endif()
      set(${key} "${v}")
    endforeach()
    # The certificate goes under the group only when the run used several.
    string(REGEX REPLACE " handshake$" "" cert "${operation}")
    if(ncerts GREATER 1)
      set(algorithm "${algorithm}, ${cert}")
    endif()
    string(APPEND data "${algorithm}\t${vorn}\t${openssl}\t${ratio}\n")
    math(EXPR nrows "${nrows} + 1")
  endforeach()
  file(WRITE "${OUT}/tls-handshakes.dat" "${data}")
  math(EXPR width "300 + ${nrows} * 230")
  set(title "Full TLS 1.3 handshakes per second, client and server in one process")
  if(ncerts EQUAL 1)
    string(APPEND title ", ${certs} certificates")
  endif()
  if(width LESS 720)
    set(width 720)
  endif()
  gnuplot_head(script "${OUT}/tls-handshakes.svg" ${width} "${title}" "handshakes per second")
  math(EXPR xmax "${nrows} * 10 - 4")
  string(APPEND script "set xrange [-0.6:${xmax}/10.0]\n")
  # Under each group its ratio, or that OpenSSL has no such group.
  string(APPEND script "tick(g, r) = g . \"\\n\" . (valid(4) ? sprintf('ratio %.2f', r) : 'vornprovider only')
set style histogram clustered gap 1
nb = 2
plot '${OUT}/tls-handshakes.dat' using 2:xtic(tick(strcol(1), column(4))) title columnheader(2) lc rgb '#2a6fb0', \\
     '' using 3 title columnheader(3) lc rgb '#9a9a9a', \\
     for [i=2:3] '' using ($0 + (i - 2 - (nb - 1) / 2.0) / (nb + 1.0)):i:(sprintf('%.0f', column(i))) \\
         with labels left rotate by 90 offset 0, 0.3 font ',9' notitle
")
  plot("${script}" "tls-handshakes")
  if(NOT KEEP)
    file(REMOVE "${OUT}/tls-handshakes.dat")
  endif()
endif()

foreach(f IN LISTS written)
  message(STATUS "wrote ${f}")
endforeach()
if(status)
  message(FATAL_ERROR "some charts could not be drawn")
endif()
