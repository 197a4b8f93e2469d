package com.example.conformance;

import com.example.generated.services.IOrgsService;
import java.util.List;
import org.springframework.stereotype.Service;

@Service
public class OrgsStub implements IOrgsService {
    @Override
    public List<String> members(String orgId) {
        return List.of(orgId);
    }
}
