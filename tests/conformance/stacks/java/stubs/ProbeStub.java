package com.example.conformance;

import com.example.generated.models.Keys;
import com.example.generated.models.Probe;
import com.example.generated.models.ProbeQuery;
import com.example.generated.services.IProbeService;
import org.springframework.stereotype.Service;

@Service
public class ProbeStub implements IProbeService {
    @Override
    public Probe echo(Probe input) {
        return input;
    }

    @Override
    public ProbeQuery inspect(ProbeQuery query) {
        return query;
    }

    @Override
    public Keys keys(Keys input) {
        return input;
    }

    @Override
    public void crash() {
        throw new RuntimeException("s3cr3t-internal");
    }
}
