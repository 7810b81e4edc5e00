// The brisquet library has no exports yet.
