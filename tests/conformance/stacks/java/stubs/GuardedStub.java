package com.example.conformance;

import com.example.generated.models.Health;
import com.example.generated.services.IGuardedService;
import org.springframework.stereotype.Service;

@Service
public class GuardedStub implements IGuardedService {
    @Override
    public Health both(Health input) {
        return input;
    }

    @Override
    public Health audited() {
        return new Health(true);
    }

    @Override
    public Health open() {
        return new Health(true);
    }
}
