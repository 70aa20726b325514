// Big-endian integers from four bytes.
#pragma once

long ByteStreamToLong(const unsigned char* p);            // signed 32-bit, widened
unsigned long ByteStreamToULong(const unsigned char* p);  // unsigned 32-bit
