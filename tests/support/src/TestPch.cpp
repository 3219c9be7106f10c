// The program that makes the test programs' shared precompiled header; the
// test framework's main is its only code.
