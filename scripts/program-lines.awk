# Lists, once each and in order, the lines of the program's own standard error
# that name a place in a file as a compiler does ("FILE:LINE: ..." or
# "FILE:LINE:COLUMN: ..."), from CTest's console output: the blocks that a
# failed test which ran the program is followed by ("Standard error of ...:",
# then lines indented by two spaces; tests/support/ProgramRun.cpp writes them).
# The tests' own "file:line: Failure" lines are not among them.
/^Standard error of .*:$/ { block = 1; next }
block && /^  / {
  line = substr($0, 3)
  if (line ~ /^[^ :]+:[0-9]+(:[0-9]+)?: / && !(line in seen)) {
    seen[line] = 1
    print "  " line
  }
  next
}
{ block = 0 }
