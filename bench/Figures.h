#pragma once

#include <QList>
#include <QString>

class QElapsedTimer;

// What the benchmarks measure with and how they print it.
namespace bench
{

double median(QList<double> values);

// The time on a running timer, in milliseconds.
double ms(const QElapsedTimer& timer);

// CPU time (user + system) used so far by a process, in milliseconds.
double cpuMs(qint64 pid);

// Resident memory of this process in MiB (key "VmRSS:", or "VmHWM:" for the peak).
double memoryMiB(const char* key);
// The same of another process.
double memoryMiB(qint64 pid, const char* key);
// Starts this process's peak ("VmHWM:") anew from its present resident
// memory (Linux's clear_refs). Returns false where that cannot be done.
bool resetPeakMemory();

QString loadAverage();
QString cpuModel();

// 100000 as "100,000".
QString thousands(int value);

// One line on standard output, out at once.
void print(const QString& line);

} // namespace bench
