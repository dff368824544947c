// The port's floodlights, yard and containers; filled in with the port shading.
