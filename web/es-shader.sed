# Desktop GLSL 3.30 core to WebGL2's GLSL ES 3.00, which has no default float
# precision in the fragment stage: each "#version 330 core" line becomes
# "#version 300 es" and a precision line, with the line end it had (CRLF too).
s/^\([[:space:]]*\)#version 330 core\(\r\{0,1\}\)$/\1#version 300 es\2\nprecision highp float;\2/
