// The quenlow library has no exports yet.
