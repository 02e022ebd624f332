before any stage
#shader geometry
still nothing
#shader vertex
v1
// #shader in a comment
#shader fragment and vertex
v2
#shader fragment
f1
#shader vertex
v3
