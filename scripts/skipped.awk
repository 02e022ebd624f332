# Lists what a CTest run skipped, with the reason, from CTest's console output
# (first file) and its LastTest.log (second file):
#   - each CTest test that exited with its skip code ("***Skipped"): the last
#     non-empty line it printed;
#   - each GoogleTest case skipped inside a test that ran (not those of a kind
#     skipped whole): the reason GTEST_SKIP() gave, the lines between
#     "file:line: Skipped" and "[  SKIPPED ] Name (N ms)", or that "file:line"
#     when it gave none. Cases of one test skipped for the same reason make one
#     line, with their number.
FNR == NR {
  if ($0 ~ /\*\*\*Skipped/ && match($0, /Test +#[0-9]+: [^ ]+/)) {
    name = substr($0, RSTART, RLENGTH)
    sub(/Test +#[0-9]+: /, "", name)
    kind[name] = 1
  }
  next
}
/^[0-9]+\/[0-9]+ Testing: / { test = $3; last = ""; reason = ""; site = ""; skipping = 0; next }
/^<end of output>$/ {
  if (test in kind)
    printf "  %s (the whole kind): %s\n", test, last
  next
}
/: Skipped$/ { site = $0; sub(/: Skipped$/, "", site); reason = ""; skipping = 1; next }
/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
  if (!(test in kind)) {
    key = test SUBSEP (reason != "" ? reason : site ": no reason given")
    if (!(key in count)) { first[key] = $4; order[++keys] = key }
    count[key]++
  }
  skipping = 0; reason = ""; site = ""
  next
}
skipping && NF { reason = (reason == "" ? $0 : reason " " $0) }
NF { last = $0 }
END {
  for (i = 1; i <= keys; i++) {
    split(order[i], part, SUBSEP)
    if (count[order[i]] == 1)
      printf "  %s %s: %s\n", part[1], first[order[i]], part[2]
    else
      printf "  %s, %d cases (%s, ...): %s\n", part[1], count[order[i]], first[order[i]], part[2]
  }
}
