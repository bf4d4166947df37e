#!/usr/bin/env python3
# Prints the processor time, in milliseconds, that a process and every process under it (a program
# and its web processes) have spent so far: user and system time of all their threads.
import os, sys


def descendants(pid):
    found = [pid]
    try:
        for thread in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{thread}/children") as children:
                for child in children.read().split():
                    found += descendants(int(child))
    except OSError:
        pass  # gone meanwhile
    return found


def processor_ms(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
    except OSError:
        return 0
    fields = text[text.rindex(")") + 2 :].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


print(round(sum(processor_ms(each) for each in descendants(int(sys.argv[1])))))
