#shader vertex
#version 330 core
void main() {}
#shader fragment

void main() {}