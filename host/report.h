// The host report: CPU vendor and family, operating system (Allegro).
#pragma once

void host_report_system();
// The texts of the report, for a given family and operating-system code.
const char* host_cpu_family_text(int family, int mmx);
const char* host_os_text(int os_type);
// What /proc/cpuinfo (or text in its format) says of the first processor;
// the fields it lacks are left as they are.
void host_parse_cpuinfo(const char* text, char* vendor, int vendor_size, int* family, int* mmx);
