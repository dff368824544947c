// The meadow's blade march; filled in with the meadow.
