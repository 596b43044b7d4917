#!/bin/sh
# Doxygen input filter. The public headers document their names in plain C
# comments: the file's purpose in its first comment, a declaration (or a run
# of declarations without a blank line between them) in the comment above
# it, a field or constant in a comment after it on the same line. This turns
# those into Doxygen comments as the headers are read; the files themselves
# are left alone. A run of several declarations under one comment becomes a
# member group, whose comment each member shares (DISTRIBUTE_GROUP_DOC).
exec awk '
  function flush_block(   i, decls, braces) {
    decls = 0; braces = 0
    for (i = 1; i <= nb; i++) {
      if (block[i] ~ /[{}]/) braces = 1
      if (block[i] ~ /;[ \t]*(\/\*.*)?$/ || block[i] ~ /^#[ \t]*define/) decls++
    }
    if (decls >= 2 && !braces) print "/**@{*/"
    for (i = 1; i <= nc; i++) print comment[i]
    for (i = 1; i <= nb; i++) print trailing(block[i])
    if (decls >= 2 && !braces) print "/**@}*/"
    nc = 0; nb = 0; state = 0
  }
  function trailing(line) {
    if (line ~ /([;,{]|^#[ \t]*define[ \t]+[A-Za-z_0-9]+[ \t].*[^ \t])[ \t]*\/\* / && line !~ /^[ \t]*\/\*/)
      sub(/\/\* /, "/**< ", line)
    return line
  }
  # state 0: outside; 1: inside a line-start comment; 2: in the declarations after it
  state == 1 {
    comment[++nc] = $0
    if ($0 ~ /\*\//) state = 2
    next
  }
  state == 2 && ($0 ~ /^[ \t]*$/ || $0 ~ /^[ \t]*\/\*/ || $0 ~ /^#[ \t]*(if|ifdef|ifndef|else|elif|endif|include)/) {
    flush_block()
  }
  state == 2 { block[++nb] = $0; next }
  /^[ \t]*\/\* / {
    line = $0
    if (!seen) { sub(/\/\* /, "/** @file\n * ", line); seen = 1; print line
      if (line !~ /\*\//) infile = 1
      next }
    sub(/\/\* /, "/** ", line)
    nc = 0; nb = 0
    comment[++nc] = line
    state = (line ~ /\*\//) ? 2 : 1
    next
  }
  infile { print; if ($0 ~ /\*\//) infile = 0; next }
  { print trailing($0) }
  END { if (state) flush_block() }' "$1"
