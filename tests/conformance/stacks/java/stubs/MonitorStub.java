package com.example.conformance;

import com.example.generated.models.Health;
import com.example.generated.services.IMonitorService;
import org.springframework.stereotype.Service;

@Service
public class MonitorStub implements IMonitorService {
    @Override
    public Health check() {
        return new Health(true);
    }
}
