// The application the conformance scenario runs: the generated controllers
// and the stub services below, found by component scan under com.example.
package com.example;

import org.springframework.boot.SpringApplication;
import org.springframework.boot.autoconfigure.SpringBootApplication;

@SpringBootApplication
public class ConformanceApplication {
    public static void main(String[] args) {
        SpringApplication.run(ConformanceApplication.class, args);
    }
}
