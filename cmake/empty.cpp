// Placeholder translation unit for targets whose sources have not landed yet.
