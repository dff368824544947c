// The GPU air field; filled in with the air field.
