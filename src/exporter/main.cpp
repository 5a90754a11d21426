#include <iostream>
int main() { std::cout << "1.0.520\n"; }
