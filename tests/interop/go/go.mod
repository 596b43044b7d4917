module vorn-pqc/interop/go

go 1.24
