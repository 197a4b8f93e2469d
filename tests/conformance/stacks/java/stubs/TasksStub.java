// In-memory tasks, as the conformance scenario describes them.
package com.example.conformance;

import com.example.generated.models.NewTask;
import com.example.generated.models.Task;
import com.example.generated.models.TaskQuery;
import com.example.generated.models.TaskStatus;
import com.example.generated.services.ITasksService;
import java.util.ArrayList;
import java.util.List;
import org.springframework.http.HttpStatus;
import org.springframework.stereotype.Service;
import org.springframework.web.server.ResponseStatusException;

@Service
public class TasksStub implements ITasksService {
    private final List<Task> tasks = new ArrayList<>();
    private long created = 0;

    @Override
    public synchronized List<Task> list(TaskQuery query) {
        List<Task> out = new ArrayList<>();
        for (Task t : tasks) {
            if (query.status() != null && t.status != query.status()) continue;
            if (query.search() != null && !t.title.contains(query.search())) continue;
            if (query.done() != null && (t.status == TaskStatus.DONE) != query.done()) continue;
            out.add(t);
        }
        if (query.limit() != null && query.limit() < out.size()) out = out.subList(0, (int) Math.max(0, query.limit()));
        return out;
    }

    @Override
    public synchronized Task create(NewTask input) {
        Task t = new Task();
        copy(input, t);
        created++;
        t.id = String.format("00000000-0000-4000-8000-%012d", created);
        t.createdAt = "2024-01-02T03:04:05Z";
        tasks.add(t);
        return t;
    }

    @Override
    public synchronized Task get(String id) {
        return find(id);
    }

    @Override
    public synchronized Task update(String id, NewTask input) {
        Task t = find(id);
        copy(input, t);
        return t;
    }

    @Override
    public synchronized void remove(String id) {
        tasks.remove(find(id));
    }

    @Override
    public synchronized Task archive(String id) {
        Task t = find(id);
        tasks.remove(t);
        return t;
    }

    @Override
    public synchronized Long count() {
        return (long) tasks.size();
    }

    @Override
    public void ping() {}

    @Override
    public void touch() {}

    @Override
    public List<String> echo(String type, String class_) {
        return List.of(type, class_);
    }

    private Task find(String id) {
        for (Task t : tasks)
            if (t.id.equals(id)) return t;
        throw new ResponseStatusException(HttpStatus.NOT_FOUND, "task not found");
    }

    private static void copy(NewTask in, Task t) {
        t.title = in.title;
        t.status = in.status;
        t.priority = in.priority;
        t.dueDate = in.dueDate;
        t.startsAt = in.startsAt;
        t.tags = in.tags;
        t.labels = in.labels;
        t.attrs = in.attrs;
        t.estimate = in.estimate;
        t.doneCount = in.doneCount;
        t.note = in.note;
    }
}
