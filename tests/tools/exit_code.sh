#!/bin/sh
# Runs a program and prints its exit code after everything it wrote, so that
# a CTest pass pattern checks the output and the exit code together.
"$@" 2>&1
echo "exit $?"
