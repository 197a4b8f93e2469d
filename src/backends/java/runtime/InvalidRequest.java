package com.example.generated.runtime;

import java.util.List;

/** A request that does not fit the contract: answered 400 with every problem. */
public final class InvalidRequest extends RuntimeException {
    private final List<Wire.Detail> details;

    public InvalidRequest(List<Wire.Detail> details) {
        super("Validation failed");
        this.details = details;
    }

    public List<Wire.Detail> details() {
        return details;
    }
}
