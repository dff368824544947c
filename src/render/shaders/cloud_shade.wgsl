// The clouds' moving shadows; filled in with the shadow cascades.
